/*
 * Pins the byte layout of a job snapshot and checks that reading one back is either exact or
 * refused. A fixed job is written and compared byte for byte with a golden 304-byte image. The
 * image holds little-endian 32-bit integers, doubles and 16-bit words: the job part first, then
 * the sequence block, then its operation block. A separate head holds one 32-bit operation count
 * per sequence. Generated jobs of several shapes are written, read back with that head and a
 * sequence count, and written again to the same bytes. Blobs whose size, counts or name length
 * disagree must make the read fail with a reason and leave the target untouched.
 */
#include "engine/history/snapshot.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>

#include <functional>
#include <vector>

namespace merota {
namespace {

// Bytes written as hex pairs; blanks are only for reading.
QByteArray Hex(const char* text) {
    // fromHex skips any character that is not a hex digit, so the golden strings can be grouped by
    // field with blanks.
    return QByteArray::fromHex(QByteArray(text));
}

// A job with one sequence of one operation, every field a value that shows
// where it landed.
TJobRec KnownJob() {
    // Each value lands as a recognisable pattern: 0x01020304 comes out as 04 03 02 01, showing the
    // little-endian order, and -2 comes out as fe ff ff ff.
    TJobRec j;
    j.id = 0x01020304;
    j.db_start = 1000;
    j.db_stop = -2;
    j.db_rc = 3;
    j.shtyp = 1;
    j.deadline = 1;
    j.start = 0x00ABCDEF;
    j.stop = 0x7FFFFFFF;
    j.rc = 5;
    j.tc = 6;
    j.color = 7;
    j.Scheduled = 1;
    j.pref = 1.5;
    j.domination = -2.25;
    // Three characters, so offset 64 holds the length byte 03 and then 41 62 63; the rest of the
    // name field stays zero.
    j.name = "Abc";
    j.vma = true;
    TNtRec n;
    n.Scheduled = 1;
    n.selected = 2;
    n.id = 0x0A0B0C0D;
    n.cpm_ix = 4;
    n.a = 11;
    n.b = 12;
    n.first = 1;
    n.last = 1;
    n.nt_color = 0xFF0000;
    n.cpm_cpm = 9;
    n.start = 100;
    n.stop = 200;
    n.sum_td = 30;
    n.inout = 2;
    n.disabled = 1;
    TOPRec o;
    o.id = 0x11223344;
    o.wp = 2;
    o.ma = 2;
    // The operation repeats its owners' ids, so offsets 214 and 218 hold the same bytes as offsets
    // 0 and 154 (the job id and the sequence id).
    o.job = j.id;
    o.nt = n.id;
    o.ix = 1;
    o.lastix = 1;
    o.ts = 5;
    o.td = 30;
    o.tij = 40;
    o.ts_orign = 6;
    o.td_orign = 31;
    o.tij_orign = 41;
    o.wp_orign = 3;
    o.nt_color = 0xFF0000;
    o.start = 100;
    o.stopMa = 130;
    o.setMa = 105;
    o.stop = 140;
    o.o_order = 9;
    // A negative value shows up as ffffffff at offset 282, the last 32-bit field before the 16-bit
    // words.
    o.started = -1;
    o.tag = 7;
    o.inout = 3;
    o.disabled = 1;
    o.cap = 0.5;
    o.taski_plus = 42;
    n.op.push_back(o);
    j.nt.push_back(n);
    return j;
}

// Expected layout: job 0..145, sequence block 146..201 (thirteen 32-bit fields, then two 16-bit
// words), operation block 202..303 (twenty-one 32-bit fields, three 16-bit words, a double, a
// 32-bit field).
TEST(JobSnapshot, KnownJobGivesTheGoldenBytes) {
    // Offset and bytes of every non-zero field; the rest of the 304 bytes is zero.
    const struct {
        int offset;
        const char* bytes;
    } golden[] = {
        // job
        {0, "04030201 e8030000 feffffff 03000000 01000000 01000000 efcdab00 ffffff7f"},
        {32, "05000000 06000000 07000000 01000000"},
        {48, "000000000000f83f"},  // pref 1.5
        {56, "00000000000002c0"},  // domination -2.25
        {64, "03 416263"},         // name: length byte, then its bytes; 80 bytes in all
        {145, "01"},               // vma
        // sequence block
        {146, "01000000 02000000 0d0c0b0a 04000000 0b000000 0c000000 01000000 01000000"},
        {178, "0000ff00 09000000 64000000 c8000000 1e000000"},
        {198, "0200 0100"},  // inout, disabled
        // operation block at 202
        {202, "44332211 02000000 02000000 04030201 0d0c0b0a 01000000 01000000 05000000"},
        {234, "1e000000 28000000 06000000 1f000000 29000000 03000000 0000ff00 64000000"},
        {266, "82000000 69000000 8c000000 09000000 ffffffff"},
        {286, "0700 0300 0100"},    // tag, inout, disabled at 84, 86, 88
        {292, "000000000000e03f"},  // cap 0.5 at 90
        {300, "2a000000"},          // taski_plus at 98
    };
    // Starts from all zeros and pastes each span in at its offset. A span running past the end
    // would make replace grow the array, and the size assertion below catches that.
    QByteArray expected(304, '\0');
    for (const auto& g : golden) {
        const QByteArray b = Hex(g.bytes);
        expected.replace(g.offset, b.size(), b);
    }
    ASSERT_EQ(expected.size(), 304);

    const TJobRec job = KnownJob();
    EXPECT_EQ(JobSnapshotSize(job), 304);
    const QByteArray data = WriteJobSnapshot(job);
    ASSERT_EQ(data.size(), expected.size());
    // Compared byte by byte so that a mismatch reports its offset, which can be looked up in the
    // golden table.
    for (int k = 0; k < data.size(); ++k)
        EXPECT_EQ(static_cast<unsigned char>(data[k]), static_cast<unsigned char>(expected[k]))
            << "offset " << k;
    // The head is one little-endian 32-bit operation count per sequence: here one sequence with
    // one operation.
    EXPECT_EQ(WriteJobSnapshotHead(job), Hex("01000000"));
}

// Every field of every record a different value.
TJobRec FilledJob(const std::vector<int>& opsPerSequence, const QString& name) {
    // A fixed seed gives the same values on every call, so a failing case repeats. Each case
    // restarts the generator.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::int32_t>(seed);
    };
    // word keeps the low 16 bits of the next value, and real divides by 7 so the doubles carry
    // fractions.
    auto word = [&next] { return static_cast<std::uint16_t>(next()); };
    auto real = [&next] { return next() / 7.0; };
    TJobRec j;
    for (std::int32_t* f : {&j.id, &j.db_start, &j.db_stop, &j.db_rc, &j.shtyp, &j.deadline, &j.start,
                            &j.stop, &j.rc, &j.tc, &j.color, &j.Scheduled})
        *f = next();
    j.pref = real();
    j.domination = real();
    j.name = name;
    j.vma = true;
    // One sequence per entry, with that many operations. An empty vector gives a job with no
    // sequence at all.
    for (int ops : opsPerSequence) {
        TNtRec n;
        for (std::int32_t* f : {&n.Scheduled, &n.selected, &n.id, &n.cpm_ix, &n.a, &n.b, &n.first, &n.last,
                                &n.nt_color, &n.cpm_cpm, &n.start, &n.stop, &n.sum_td})
            *f = next();
        n.inout = word();
        n.disabled = word();
        for (int k = 0; k < ops; ++k) {
            TOPRec o;
            for (std::int32_t* f :
                 {&o.id,       &o.wp,    &o.ma,     &o.job,      &o.nt,       &o.ix,        &o.lastix,
                  &o.ts,       &o.td,    &o.tij,    &o.ts_orign, &o.td_orign, &o.tij_orign, &o.wp_orign,
                  &o.nt_color, &o.start, &o.stopMa, &o.setMa,    &o.stop,     &o.o_order,   &o.started})
                *f = next();
            o.tag = word();
            o.inout = word();
            o.disabled = word();
            o.cap = real();
            o.taski_plus = next();
            n.op.push_back(o);
        }
        j.nt.push_back(std::move(n));
    }
    return j;
}

TEST(JobSnapshot, WrittenJobsReadBackEqual) {
    const struct {
        const char* what;
        std::vector<int> ops;
        QString name;
    } cases[] = {
        {"no sequence", {}, QString()},
        {"empty sequences", {0, 0}, QStringLiteral("x")},
        {"uneven sequences", {1, 0, 5, 2}, QStringLiteral("Gear \u010cast \u00e9")},
        {"full-length name", {3}, QString(80, QLatin1Char('N'))},
        {"2,000 operations", {1200, 800}, QStringLiteral("big")},
    };
    // The full 80-character name fills the name field, and the non-ASCII name makes the name go
    // through more than plain ASCII.
    for (const auto& c : cases) {
        const TJobRec job = FilledJob(c.ops, c.name);
        const QByteArray data = WriteJobSnapshot(job);
        const QByteArray head = WriteJobSnapshotHead(job);
        ASSERT_EQ(data.size(), JobSnapshotSize(job)) << c.what;

        TJobRec read;
        QString why;
        // The sequence count is passed separately from data and head, taken here from the job that
        // was written.
        ASSERT_TRUE(ReadJobSnapshot(data, head, static_cast<int>(job.nt.size()), read, &why))
            << c.what << ": " << why.toStdString();
        ASSERT_EQ(read.nt.size(), job.nt.size()) << c.what;
        for (std::size_t k = 0; k < job.nt.size(); ++k) ASSERT_EQ(read.nt[k].op.size(), job.nt[k].op.size());
        EXPECT_EQ(read.name, job.name) << c.what;
        // The writer is pinned by the golden bytes: equal bytes mean every field came back.
        EXPECT_EQ(WriteJobSnapshot(read), data) << c.what;
        // Cases with no sequence, or with an empty last sequence, have no operation to look at.
        if (!job.nt.empty() && !job.nt.back().op.empty()) {
            EXPECT_EQ(read.nt.back().op.back().cap, job.nt.back().op.back().cap) << c.what;
            EXPECT_EQ(read.nt.back().op.back().taski_plus, job.nt.back().op.back().taski_plus) << c.what;
        }
    }
}

TEST(JobSnapshot, BlobsThatDoNotFitTheirCountsAreRefused) {
    const TJobRec job = FilledJob({2, 3}, QStringLiteral("job"));
    const QByteArray data = WriteJobSnapshot(job);
    const QByteArray head = WriteJobSnapshotHead(job);
    // Overwrites one sequence's count in a copy of the head, at byte 4 times the sequence index,
    // in the same little-endian form.
    auto withCount = [&head](int sequence, std::int32_t count) {
        QByteArray h = head;
        qToLittleEndian(count, h.data() + 4 * sequence);
        return h;
    };
    // Overwrites the name's length byte at offset 64 and leaves the name bytes as they are.
    auto withNameLength = [&data](int length) {
        QByteArray d = data;
        d[64] = static_cast<char>(length);
        return d;
    };
    const struct {
        const char* what;
        QByteArray data, head;
        int ntCnt;
    } cases[] = {
        {"data one byte short", data.chopped(1), head, 2},
        {"data one byte over", data + '\0', head, 2},
        {"data cut to the job", data.left(kSnapshotJobBytes), head, 2},
        {"nothing at all", QByteArray(), QByteArray(), 0},
        {"an operation more in the counts", data, withCount(1, 4), 2},
        {"a huge count", data, withCount(0, 0x7FFFFFFF), 2},
        {"a negative count", data, withCount(0, -1), 2},
        {"counts cut short", data, head.left(4), 2},
        {"one sequence more than counted", data, head, 3},
        {"negative sequence count", data, head, -1},
        {"name length 81", withNameLength(81), head, 2},
        {"name length 255", withNameLength(255), head, 2},
    };
    for (const auto& c : cases) {
        // The target is preset with a known id and one sequence, so any partial write by a failed
        // read shows in the checks below.
        TJobRec target;
        target.id = 777;
        target.nt.resize(1);
        QString why;
        EXPECT_FALSE(ReadJobSnapshot(c.data, c.head, c.ntCnt, target, &why)) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
        EXPECT_EQ(target.id, 777) << c.what << ": the target was written";
        EXPECT_EQ(target.nt.size(), 1u) << c.what;
    }
}

}  // namespace
}  // namespace merota
