/*
 * Checks two record helpers: the sequence palette lookup, which wraps positions into entries one
 * to eleven and never returns entry zero, and FixedText<N>, which stores UTF-8 text in N bytes.
 * Assignment cuts only at whole characters and zero-fills the unused tail, and comparison follows
 * the stored bytes.
 */
#include "engine/core/records.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <vector>

namespace merota {
namespace {

TEST(SequencePaletteTest, SequencesCycleThroughEntriesOneToEleven) {
    struct Case {
        int position;
        std::uint32_t color;
    };
    // Position 11 repeats position 0 and 22 repeats 11, so the cycle is eleven long; 10 and 21
    // give the last entry.
    const std::vector<Case> cases = {
        {0, 0x0000FF},  {1, 0xFF0000},  {9, 0x404080},  {10, 0xFF0683},
        {11, 0x0000FF}, {12, 0xFF0000}, {21, 0xFF0683}, {22, 0x0000FF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SequencePaletteColor(c.position), c.color) << "position " << c.position;
    }
}

TEST(SequencePaletteTest, EntryZeroIsNeverGiven) {
    // Negative positions are included, so wrapping them must not reach entry zero either.
    for (int position = -30; position < 100; ++position) {
        EXPECT_NE(SequencePaletteColor(position), kSequencePalette[0]) << "position " << position;
    }
}

TEST(FixedTextTest, AssignmentCutsToCapacity) {
    struct Case {
        QString input;
        QString stored;
    };
    // "Dréh mi" fills exactly eight bytes because é takes two; in "abcdefgé" the é would need
    // bytes 8 and 9, so seven are kept.
    const std::vector<Case> cases = {
        {QString(), QString()},
        {QStringLiteral("Lathe"), QStringLiteral("Lathe")},
        {QStringLiteral("Lathe 12"), QStringLiteral("Lathe 12")},
        {QStringLiteral("Lathe 123"), QStringLiteral("Lathe 12")},
        // Two-byte letters: the cut falls before a letter that would not fit whole.
        {QStringLiteral("Dr\u00e9h mill"), QStringLiteral("Dr\u00e9h mi")},
        {QStringLiteral("abcdefg\u00e9"), QStringLiteral("abcdefg")},
        {QStringLiteral("\u010cast 5"), QStringLiteral("\u010cast 5")},
    };
    for (const Case& c : cases) {
        FixedText<8> text;
        text = c.input;
        EXPECT_EQ(text.toQString(), c.stored) << c.input.toStdString();
        // size() counts UTF-8 bytes, not characters.
        EXPECT_EQ(text.size(), static_cast<std::size_t>(c.stored.toUtf8().size())) << c.input.toStdString();
    }
}

TEST(FixedTextTest, CutTextDiffersFromItsSourceButEqualsTheCut) {
    const FixedText<4> text = QStringLiteral("abcdef");
    EXPECT_FALSE(text == QStringLiteral("abcdef"));
    EXPECT_TRUE(text == QStringLiteral("abcd"));
    EXPECT_TRUE(text == "abcd");
    // The char constructor cuts too, so "abcdxyz" stores "abcd".
    EXPECT_EQ(text, FixedText<4>("abcdxyz"));
}

// A snapshot writes all N bytes; a shorter text must not leave the tail of the
// text it replaced behind, or equal records would give different bytes.
TEST(FixedTextTest, ShorterAssignmentClearsTheOldTail) {
    FixedText<8> text = QStringLiteral("ABCDEFGH");
    text = QStringLiteral("xy");
    const auto& bytes = text.bytes();
    EXPECT_EQ(text.view(), "xy");
    EXPECT_TRUE(std::all_of(bytes.begin() + 2, bytes.end(), [](char c) { return c == '\0'; }));
    EXPECT_EQ(bytes, FixedText<8>("xy").bytes());
}

TEST(FixedTextTest, OrdersAccentedLettersAboveAscii) {
    EXPECT_LT(FixedText<8>("ab"), FixedText<8>("abc"));
    // The UTF-8 lead byte of é is above every ASCII byte, so a byte-wise order puts it after "z".
    EXPECT_LT(FixedText<8>("z"), FixedText<8>(QStringLiteral("\u00e9")));
}

}  // namespace
}  // namespace merota
