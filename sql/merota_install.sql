CREATE DATABASE IF NOT EXISTS merota CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
USE merota;

-- Creates every table the planner uses. Safe to run again: existing tables and
-- their rows are left as they are.
--
-- Conventions:
--  * Source ids (job, arc, sequence, operation, workplace) are given by whoever
--    inserts the row (editors, generators, imports), so they are plain keys;
--    only rows that are inserted without an id get AUTO_INCREMENT.
--  * Marks, flags, counts and the ids the engine joins on are NOT NULL DEFAULT 0:
--    a NULL there would drop rows from "= 0" filters and would make
--    "x not in (select ...)" match nothing.
--  * The column order of the source tables follows the export column lists, so
--    an exported CSV file imports back with "All table fields".

-- ---------------------------------------------------------------------------
-- Source tables (the user's data)
-- ---------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS tconfig (
    cf_code     INT          NOT NULL,
    cf_name     VARCHAR(100) NULL,
    cf_value    VARCHAR(255) NULL,
    cf_comment  TEXT         NULL,
    cf_ix       INT          NOT NULL DEFAULT 0,
    PRIMARY KEY (cf_code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Configuration rows: 1 preference coefficient, 2 plan start minute, 3 visible days, 4 day filter on/off';

-- The preference coefficient is saved with a plain UPDATE by cf_ix, which does
-- nothing without a row, so the row exists from the start (value 0 reads the
-- same as no row).
INSERT IGNORE INTO tconfig (cf_code, cf_name, cf_value, cf_comment, cf_ix)
VALUES (1, 'Preference coefficient', '0.0000', 'Weight of the user preference against the computed one (0..1)', 1);

CREATE TABLE IF NOT EXISTS tdays (
    wd_type      CHAR(1)      NOT NULL,
    wd_name      VARCHAR(80)  NULL,
    wd_intervals VARCHAR(500) NULL,
    PRIMARY KEY (wd_type)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Day types: a capital letter and its working intervals, e.g. 06:00-14:00, 14:30-22:00';

CREATE TABLE IF NOT EXISTS tholiday (
    hd_day  DATE NOT NULL,
    PRIMARY KEY (hd_day)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Holiday dates; a workplace uses the 8th letter of its weekday string on them';

CREATE TABLE IF NOT EXISTS tpause (
    pa_id       INT      NOT NULL AUTO_INCREMENT,
    pa_ma       INT      NOT NULL DEFAULT 0,
    pa_day      DATE     NULL,
    pa_daytype  CHAR(1)  NOT NULL DEFAULT '0',
    pa_c_date   CHAR(10) NULL,
    PRIMARY KEY (pa_id),
    KEY ix_tpause_ma_day (pa_ma, pa_day),
    KEY ix_tpause_day (pa_day)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Dated exceptions of a workplace: on pa_day it follows day type pa_daytype (0 = no work); pa_c_date is pa_day as yyyy.mm.dd';

CREATE TABLE IF NOT EXISTS tworkplace (
    wkp_id          INT          NOT NULL,
    wkp_code        VARCHAR(100) NULL,
    wkp_name        VARCHAR(200) NULL,
    wkp_area        VARCHAR(100) NULL,
    wkp_prefer      DOUBLE       NOT NULL DEFAULT 1,
    wkp_capacity    DOUBLE       NOT NULL DEFAULT 1,
    wkp_days        VARCHAR(8)   NOT NULL DEFAULT 'AAAAA000',
    wkp_setting_cap DOUBLE       NOT NULL DEFAULT 1,
    PRIMARY KEY (wkp_id),
    KEY ix_tworkplace_name (wkp_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Workplaces (each is its own machine); wkp_days = day-type letters Monday..Sunday and holiday, 0 = no work';

CREATE TABLE IF NOT EXISTS tjob (
    job_id               INT          NOT NULL,
    job_name             VARCHAR(200) NULL,
    job_start            DATETIME     NULL,
    job_stop             DATETIME     NULL,
    job_disabled         INT          NOT NULL DEFAULT 0,
    job_deadline         INT          NOT NULL DEFAULT 0,
    job_prefer           DOUBLE       NOT NULL DEFAULT 100,
    job_calc_minutes     INT          NOT NULL DEFAULT 0,
    job_calc_minutes_cpm INT          NOT NULL DEFAULT 0,
    job_op_count         INT          NOT NULL DEFAULT 0,
    job_orig_start       DATETIME     NULL,
    job_orig_stop        DATETIME     NULL,
    job_enabled_days     DOUBLE       NULL,
    PRIMARY KEY (job_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Jobs: requested start and stop, disabled flag, binding due date (job_deadline > 0), user preference, computed work content';

CREATE TABLE IF NOT EXISTS tnetwork (
    net_id      INT NOT NULL,
    net_job_id  INT NOT NULL DEFAULT 0,
    net_a_id    INT NOT NULL DEFAULT 0,
    net_b_id    INT NOT NULL DEFAULT 0,
    PRIMARY KEY (net_id),
    KEY ix_tnetwork_job (net_job_id),
    KEY ix_tnetwork_a (net_a_id),
    KEY ix_tnetwork_b (net_b_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Arcs of the job networks, from node net_a_id to node net_b_id (node ids are global)';

CREATE TABLE IF NOT EXISTS tsequence (
    seq_id       INT          NOT NULL,
    seq_net_id   INT          NOT NULL DEFAULT 0,
    seq_name     VARCHAR(200) NULL,
    seq_product  VARCHAR(200) NULL,
    seq_pc       DOUBLE       NOT NULL DEFAULT 1,
    PRIMARY KEY (seq_id),
    KEY ix_tsequence_net (seq_net_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Sequences of operations, one per arc; seq_pc = quantity';

CREATE TABLE IF NOT EXISTS toperation (
    opr_id        INT          NOT NULL,
    opr_seq_id    INT          NOT NULL DEFAULT 0,
    opr_wkp_id    INT          NOT NULL DEFAULT 0,
    opr_ix        INT          NOT NULL DEFAULT 0,
    opr_td        INT          NOT NULL DEFAULT 0,
    opr_tij       INT          NOT NULL DEFAULT 0,
    opr_ts        INT          NOT NULL DEFAULT 0,
    opr_started   INT          NOT NULL DEFAULT 0,
    opr_name      VARCHAR(200) NULL,
    opr_pc        DOUBLE       NOT NULL DEFAULT 1,
    opr_comment   TEXT         NULL,
    opr_capacity  DOUBLE       NOT NULL DEFAULT 1,
    PRIMARY KEY (opr_id),
    KEY ix_toperation_seq (opr_seq_id, opr_ix),
    KEY ix_toperation_wkp (opr_wkp_id, opr_started, opr_td)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Operations: times in minutes (ts setting, td run, tij run with transport), opr_started < 0 excluded, 0 free, > 0 started';

CREATE TABLE IF NOT EXISTS twpgroup (
    gr_name            VARCHAR(100) NOT NULL,
    gr_wp              MEDIUMTEXT   NULL,
    gr_human_capacity  VARCHAR(255) NULL,
    PRIMARY KEY (gr_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Workplace groups of the capacity chart: comma-separated workplace ids and human capacity lines';

CREATE TABLE IF NOT EXISTS tlang (
    tr_id    INT          NOT NULL AUTO_INCREMENT,
    tr_lang  VARCHAR(10)  NOT NULL DEFAULT '0',
    tr_form  VARCHAR(64)  NULL,
    tr_comp  VARCHAR(64)  NULL DEFAULT '',
    tr_typ   VARCHAR(40)  NULL,
    tr_prop  VARCHAR(64)  NULL,
    tr_val   TEXT         NULL,
    tr_date  DATETIME     NULL,
    PRIMARY KEY (tr_id),
    KEY ix_tlang_form (tr_form, tr_comp, tr_prop),
    KEY ix_tlang_lang (tr_lang)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Translatable texts of the windows in the base language; tr_id is the number used in language files';

CREATE TABLE IF NOT EXISTS tlangtrans (
    tra_id   INT  NOT NULL,
    tra_val  TEXT NULL,
    PRIMARY KEY (tra_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Imported translation: one text per tlang.tr_id';

-- ---------------------------------------------------------------------------
-- Working tables of the engine (rebuilt from the source tables)
-- ---------------------------------------------------------------------------
--
-- These, m_job, m_jobnt and m_net_tmp are scratch rebuilt by every Start (or
-- every edit) and hold nothing a user keeps, so they live in memory: no redo
-- log, no page flushes, several times faster to fill and join. The program
-- raises max_heap_table_size for its session before it refills them. Keys
-- on several columns, and those the grids order by, are B-trees: MEMORY's
-- default hash key answers only a match on the whole key (the ranking reads
-- t_cpm by job alone). The one-column join keys stay hashes: with B-trees the
-- optimiser misjudges the layering joins and takes minutes.
-- Connection::UpgradeWorkTables rebuilds the tables of an older database so.

CREATE TABLE IF NOT EXISTS t_nt (
    nt_id     INT NOT NULL,
    nt_jo_id  INT NOT NULL DEFAULT 0,
    nt_a      INT NOT NULL DEFAULT 0,
    nt_b      INT NOT NULL DEFAULT 0,
    nt_start  INT NOT NULL DEFAULT 0,
    nt_end    INT NOT NULL DEFAULT 0,
    nt_calc   INT NOT NULL DEFAULT 0,
    PRIMARY KEY (nt_id),
    KEY ix_t_nt_job (nt_jo_id),
    KEY ix_t_nt_a (nt_a),
    KEY ix_t_nt_b (nt_b)
) ENGINE=MEMORY DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Working copy of the arcs of enabled jobs with start/end node marks and the layering mark';

CREATE TABLE IF NOT EXISTS t_op (
    op_id        INT    NOT NULL,
    op_wp        INT    NOT NULL DEFAULT 0,
    op_ma        INT    NOT NULL DEFAULT 0,
    op_nt_id     INT    NOT NULL DEFAULT 0,
    op_se_id     INT    NOT NULL DEFAULT 0,
    op_ix        INT    NOT NULL DEFAULT 0,
    op_last_ix   INT    NOT NULL DEFAULT 0,
    op_td        INT    NOT NULL DEFAULT 0,
    op_tij       INT    NOT NULL DEFAULT 0,
    op_ts        INT    NOT NULL DEFAULT 0,
    op_fix_org   INT    NOT NULL DEFAULT 0,
    op_job       INT    NOT NULL DEFAULT 0,
    op_o_td      INT    NOT NULL DEFAULT 0,
    op_o_tij     INT    NOT NULL DEFAULT 0,
    op_o_ts      INT    NOT NULL DEFAULT 0,
    op_o_zm      INT    NOT NULL DEFAULT 0,
    op_zm        INT    NOT NULL DEFAULT 0,
    op_capacity  DOUBLE NOT NULL DEFAULT 1,
    PRIMARY KEY (op_id),
    KEY ix_t_op_nt (op_nt_id),
    KEY ix_t_op_se (op_se_id, op_ix) USING BTREE,
    KEY ix_t_op_job (op_job),
    KEY ix_t_op_wp (op_wp)
) ENGINE=MEMORY DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Working copy of the operations of enabled jobs with arc, job, last-operation mark and loaded times';

CREATE TABLE IF NOT EXISTS t_nd (
    nd_id     INT NOT NULL,
    nd_start  INT NOT NULL DEFAULT 0,
    nd_end    INT NOT NULL DEFAULT 0,
    nd_job    INT NOT NULL DEFAULT 0,
    PRIMARY KEY (nd_id),
    KEY ix_t_nd_job (nd_job)
) ENGINE=MEMORY DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Nodes of the working arcs with start/end node marks and their job';

-- One row per arc: every layering pass inserts only arcs whose nt_calc is still
-- 0 and marks them right after, so an arc never gets a second row.
CREATE TABLE IF NOT EXISTS t_cpm (
    cpm_nt_id  INT NOT NULL,
    cpm_ix     INT NOT NULL DEFAULT 0,
    cpm_job    INT NOT NULL DEFAULT 0,
    cpm_cpm    INT NOT NULL DEFAULT 0,
    PRIMARY KEY (cpm_nt_id),
    KEY ix_t_cpm_job (cpm_job, cpm_ix) USING BTREE,
    KEY ix_t_cpm_ix (cpm_ix)
) ENGINE=MEMORY DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Critical-path data per working arc: layer (cpm_ix) and rank inside its job (cpm_cpm)';

-- ---------------------------------------------------------------------------
-- Job priorities and the scheduling list
-- ---------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS m_job (
    jo_id               INT          NOT NULL,
    jo_name             VARCHAR(200) NULL,
    jo_start            DATETIME     NULL,
    jo_stop             DATETIME     NULL,
    jo_prefer           DOUBLE       NOT NULL DEFAULT 0,
    jo_deadline         INT          NOT NULL DEFAULT 0,
    jo_tc_all           INT          NOT NULL DEFAULT 0,
    jo_tc_all_cpm1      INT          NOT NULL DEFAULT 0,
    jo_op_cnt_all       INT          NOT NULL DEFAULT 0,
    jo_color            INT          NOT NULL DEFAULT 0,
    jo_full_domination  DOUBLE       NOT NULL DEFAULT 0,
    jo_domination       DOUBLE       NOT NULL DEFAULT 0,
    jo_calc_pref        DOUBLE       NOT NULL DEFAULT 0,
    jo_weight           DOUBLE       NOT NULL DEFAULT 0,
    jo_zm               DATETIME     NULL,
    jo_km               DATETIME     NULL,
    jo_nt_cnt           INT          NOT NULL DEFAULT 0,
    jo_op_cnt           INT          NOT NULL DEFAULT 0,
    jo_schedule         INT          NOT NULL DEFAULT 0,
    jo_rc               DOUBLE       NOT NULL DEFAULT 0,
    jo_tc               DOUBLE       NOT NULL DEFAULT 0,
    jo_ok_start         DATETIME     NULL,
    jo_ok_stop          DATETIME     NULL,
    jo_from_end         INT          NOT NULL DEFAULT 0,
    PRIMARY KEY (jo_id),
    KEY ix_m_job_domination (jo_domination) USING BTREE
) ENGINE=MEMORY DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='One row per job: computed preference, domination, possible start/stop (jo_zm, jo_km), reserve and colour (TColor + 1, 0 = none)';

-- Filled by an INSERT ... SELECT over joins, so its computed columns accept NULL
-- (an aggregate over an empty side) instead of failing the whole insert.
CREATE TABLE IF NOT EXISTS m_jobnt (
    g_no               INT    NOT NULL AUTO_INCREMENT,
    g_ix               DOUBLE NOT NULL DEFAULT 0,
    g_job              INT    NULL DEFAULT 0,
    g_nt               INT    NULL DEFAULT 0,
    g_cpm_ix           INT    NULL DEFAULT 0,
    g_fix              INT    NULL DEFAULT 0,
    g_deadline_screen  INT    NULL DEFAULT 0,
    g_deadline         INT    NULL DEFAULT 0,
    g_cpm_cpm          INT    NULL DEFAULT 0,
    g_nt_cnt           INT    NULL DEFAULT 0,
    g_op_cnt           INT    NULL DEFAULT 0,
    g_tc               INT    NULL DEFAULT 0,
    g_domination       DOUBLE NULL DEFAULT 0,
    g_c0               DOUBLE NULL DEFAULT 0,
    g_c1               INT    NULL DEFAULT 0,
    g_c2               INT    NULL DEFAULT 0,
    g_c3               INT    NULL DEFAULT 0,
    g_c4               INT    NULL DEFAULT 0,
    g_c5               INT    NULL DEFAULT 0,
    g_c6               INT    NULL DEFAULT 0,
    g_Schedule         INT    NOT NULL DEFAULT 0,
    g_old_Schedule     INT    NOT NULL DEFAULT 0,
    PRIMARY KEY (g_no),
    KEY ix_m_jobnt_ix (g_ix) USING BTREE,
    KEY ix_m_jobnt_job (g_job, g_cpm_ix) USING BTREE,
    KEY ix_m_jobnt_nt (g_nt)
) ENGINE=MEMORY DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Scheduling list: one row per layered arc, g_no in priority order, g_ix the list position, g_Schedule = wanted in the plan';

-- ---------------------------------------------------------------------------
-- Plan history, named saves and the exported plan
-- ---------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS s_newgr (
    n_id    INT NOT NULL AUTO_INCREMENT,
    n_user  INT NOT NULL DEFAULT 0,
    PRIMARY KEY (n_id),
    KEY ix_s_newgr_user (n_user)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Generator of history group ids (the auto-increment value is the new group id)';

CREATE TABLE IF NOT EXISTS s_actgr (
    a_user   INT      NOT NULL,
    a_start  DATETIME NULL,
    a_gr     INT      NOT NULL DEFAULT 0,
    PRIMARY KEY (a_user)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Current history group and plan start per user';

CREATE TABLE IF NOT EXISTS s_save (
    s_id      INT         NOT NULL AUTO_INCREMENT,
    s_gr      INT         NOT NULL DEFAULT 0,
    s_job     INT         NOT NULL DEFAULT 0,
    s_ntcnt   INT         NOT NULL DEFAULT 0,
    s_user    INT         NOT NULL DEFAULT 0,
    s_data    MEDIUMBLOB  NULL,
    s_head    MEDIUMBLOB  NULL,
    s_task    VARCHAR(80) DEFAULT '',
    PRIMARY KEY (s_id),
    KEY ix_s_save_user_gr (s_user, s_gr),
    KEY ix_s_save_user_job (s_user, s_job, s_gr)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='History snapshots: one binary job snapshot (s_data) and its operation counts (s_head) per job and history group';

CREATE TABLE IF NOT EXISTS x_save_head (
    sh_id     INT          NOT NULL AUTO_INCREMENT,
    sh_user   INT          NOT NULL DEFAULT 0,
    sh_start  DATETIME     NULL,
    -- Binary: a name loads only itself (the general collation makes all emoji equal).
    sh_name   VARCHAR(200) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
    sh_date   DATETIME     NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (sh_id),
    KEY ix_x_save_head_user (sh_user),
    KEY ix_x_save_head_date (sh_date)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Named saves of a plan: name, plan start and time of saving';

CREATE TABLE IF NOT EXISTS x_save_data (
    s_id     INT        NOT NULL AUTO_INCREMENT,
    s_gr     INT        NOT NULL DEFAULT 0,
    s_job    INT        NOT NULL DEFAULT 0,
    s_ntcnt  INT        NOT NULL DEFAULT 0,
    s_user   INT        NOT NULL DEFAULT 0,
    s_data   MEDIUMBLOB NULL,
    s_head   MEDIUMBLOB NULL,
    PRIMARY KEY (s_id),
    KEY ix_x_save_data_gr (s_gr),
    KEY ix_x_save_data_user (s_user)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Job snapshots of the named saves; s_gr = x_save_head.sh_id';

CREATE TABLE IF NOT EXISTS m_scheduled (
    sh_no         INT      NOT NULL AUTO_INCREMENT,
    sh_wp         INT      NOT NULL DEFAULT 0,
    sh_wp_orign   INT      NOT NULL DEFAULT 0,
    sh_ma         INT      NOT NULL DEFAULT 0,
    sh_op         INT      NOT NULL DEFAULT 0,
    sh_job        INT      NOT NULL DEFAULT 0,
    sh_nt         INT      NOT NULL DEFAULT 0,
    sh_td         INT      NOT NULL DEFAULT 0,
    sh_td_orign   INT      NOT NULL DEFAULT 0,
    sh_ts         INT      NOT NULL DEFAULT 0,
    sh_ts_orign   INT      NOT NULL DEFAULT 0,
    sh_tij        INT      NOT NULL DEFAULT 0,
    sh_tij_orign  INT      NOT NULL DEFAULT 0,
    sh_ix         INT      NOT NULL DEFAULT 0,
    sh_start      DATETIME NULL,
    sh_stopMa     DATETIME NULL,
    sh_stop       DATETIME NULL,
    sh_date       DATETIME NULL,
    PRIMARY KEY (sh_no),
    KEY ix_m_scheduled_wp (sh_wp, sh_start),
    KEY ix_m_scheduled_start (sh_start),
    KEY ix_m_scheduled_op (sh_op),
    KEY ix_m_scheduled_job (sh_job)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Exported plan: one row per scheduled operation with its times now and as imported';

-- ---------------------------------------------------------------------------
-- Statistics and reports
-- ---------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS v_jobs (
    v_job           INT          NOT NULL,
    v_Scheduled     INT          NOT NULL DEFAULT 0,
    v_deadline      INT          NOT NULL DEFAULT 0,
    v_nocomplet_nt  INT          NOT NULL DEFAULT 0,
    v_start         DATETIME     NULL,
    v_stop          DATETIME     NULL,
    v_reserve       DOUBLE       NOT NULL DEFAULT 0,
    v_comment       VARCHAR(255) NULL,
    PRIMARY KEY (v_job)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Finish reserve of the scheduled jobs in days (report window)';

CREATE TABLE IF NOT EXISTS v_wpusage (
    u_id          INT      NOT NULL AUTO_INCREMENT,
    u_wp          INT      NOT NULL DEFAULT 0,
    u_day         DATETIME NULL,
    u_len         INT      NOT NULL DEFAULT 0,
    u_td          INT      NOT NULL DEFAULT 0,
    u_usage       DOUBLE   NOT NULL DEFAULT 0,
    u_usage_days  DOUBLE   NOT NULL DEFAULT 0,
    u_end         INT      NOT NULL DEFAULT 0,
    u_domination  DOUBLE   NULL DEFAULT 0,
    PRIMARY KEY (u_id),
    KEY ix_v_wpusage_wp (u_wp),
    KEY ix_v_wpusage_day (u_day)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Daily workplace usage in percent; u_end 0 day, 1 last day, 99 overall summary, negative = per-day summary';

-- ---------------------------------------------------------------------------
-- Scratch table of the dependence editor
-- ---------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS m_net_tmp (
    net_id      INT NOT NULL,
    net_job_id  INT NOT NULL DEFAULT 0,
    net_a_id    INT NOT NULL DEFAULT 0,
    net_b_id    INT NOT NULL DEFAULT 0,
    PRIMARY KEY (net_id),
    KEY ix_m_net_tmp_job (net_job_id)
) ENGINE=MEMORY DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
  COMMENT='Working copy of the arcs of one job while its dependencies are edited';
