-------------------------------------------------------------------------------
-- The engine's query library. A section runs from its [name] line to the next
-- one; lines are trimmed and joined with one blank, blank lines and lines that
-- begin with "--" or "//" are left out.
-------------------------------------------------------------------------------
[NTND]
select A.n, nd_id from (
  select nt_a as n from t_nt group by nt_a
  union
  select nt_b as n from t_nt group by nt_b
) A left join t_nd on nd_id=n where nd_id is null
-------------------------------------------------------------------------------
[OPJOB]
select opr_id, opr_td, net_job_id from toperation
inner join tsequence on opr_seq_id=seq_id
inner join tnetwork on seq_net_id=net_id
inner join tjob on job_id=net_job_id
-------------------------------------------------------------------------------
[StartNT]
select A.nt_a, B.nt_b from t_nt A
left join t_nt B on B.nt_b=A.nt_a
where B.nt_b is null group by A.nt_a, B.nt_b
-------------------------------------------------------------------------------
[EndNT]
select A.nt_b, B.nt_a from t_nt A
left join t_nt B on B.nt_a=A.nt_b
where B.nt_a is null group by A.nt_b, B.nt_a
-------------------------------------------------------------------------------
[StartNT2]
-- Only rows without an arc B are kept, so an operation can only match A: the
-- join names A alone and the server looks the operations up by key.
select A.nt_a, B.nt_b from t_nt A
left join t_nt B on B.nt_b=A.nt_a
inner join t_op ON op_nt_id=A.nt_id
where B.nt_b is null group by A.nt_a, B.nt_b
-------------------------------------------------------------------------------
[EndNT2]
select A.nt_b, B.nt_a from t_nt A
left join t_nt B on B.nt_a=A.nt_b
inner join t_op ON (op_nt_id=A.nt_id)
where B.nt_a is null group by A.nt_b, B.nt_a
-------------------------------------------------------------------------------
[CreateND]
select n nd_id, Max(n_start) nd_start, MAX(n_end) nd_end, max(nt_jo_id) nd_job from (
  select nt_a n, nt_start n_start, 0 n_end ,nt_jo_id from t_nt A
  union
  select nt_b n, 0 n_start, nt_end n_end, nt_jo_id from t_nt B
) ND group by n
