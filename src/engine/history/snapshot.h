#pragma once
// The binary job snapshot kept by the plan history (s_save) and the named
// saves (x_save_data): `s_data` holds the job, its sequences and their
// operations field by field, `s_head` the operation count of each sequence.
//
// Layout (little-endian, no padding):
//   job       146 bytes: id … Scheduled (12 × int32), pref, domination (double
//             at 48, 56), name (length byte at 64 + 80 bytes), vma (byte at 145)
//   sequence   56 bytes: Scheduled … sum_td (13 × int32), inout, disabled
//             (uint16 at 52, 54); each followed at once by its operations
//   operation 102 bytes: id … started (21 × int32), tag, inout, disabled
//             (uint16 at 84, 86, 88), cap (double at 90), taski_plus (int32 at 98)
// The lists themselves are not stored: their sizes come from s_ntcnt and s_head.

#include "engine/core/records.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace merota {

inline constexpr int kSnapshotJobBytes = 146;
inline constexpr int kSnapshotSequenceBytes = 56;
inline constexpr int kSnapshotOperationBytes = 102;

// Bytes of the job's s_data: 146 + 56 × sequences + 102 × operations.
std::int64_t JobSnapshotSize(const TJobRec& job);

// s_data of the job. The buffer is sized to the job, whatever its size.
QByteArray WriteJobSnapshot(const TJobRec& job);
// s_head of the job: the operation count of each sequence (int32 each).
QByteArray WriteJobSnapshotHead(const TJobRec& job);

// Reads the shape from s_head: ntCnt sequences (s_ntcnt), one count each.
// False, with the reason in *why, when the blob's length does not match
// ntCnt or a count is negative.
bool ReadSnapshotHead(const QByteArray& head, int ntCnt, TSaveHeadRec& shape, QString* why = nullptr);

// Reads a whole snapshot into `job` (its sequence and operation lists sized
// from the shape). Every length is checked before a byte is taken: s_data must
// be exactly as long as the shape says and the name's length byte at most 80.
// On a refusal `job` is left untouched and *why tells what did not fit.
bool ReadJobSnapshot(const QByteArray& data, const QByteArray& head, int ntCnt, TJobRec& job,
                     QString* why = nullptr);

}  // namespace merota
