/*
 * Tests a numeric spin edit by driving a real, active window through QTest: keys, clipboard
 * shortcuts and clicks on the spin button go in, and the tests check the resulting text, the
 * number of refusals and the value. Table-driven cases reuse the one fixture edit one after
 * another, so `prepare` resets focus, text, caret and the refusal count before each case, and each
 * case sets its own bounds, increment and precision first. The value tests work on the fixed-point
 * value, where "1,5" reads as 15000, so one unit is 10000. The closing tests need no window and
 * use a bare edit.
 */
#include "ui/widgets/realspinedit.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace merota {
namespace {

// Counts refusals instead of sounding them.
class QuietSpinEdit : public TRealSpinEdit {
public:
    using TRealSpinEdit::TRealSpinEdit;
    // Counts refusals only: `prepare` zeroes it, and each overridden `beep` adds one.
    int beeps = 0;

protected:
    void beep() override { ++beeps; }
};

// A shown, active window holding a plain edit before the spin edit in the tab order, so that focus can
// move into and out of the spin edit the way it does in a dialog.
class RealSpinEditTest : public ::testing::Test {
protected:
    // The window must really be shown and active, or `setFocus` would not give the edit focus and
    // later `hasFocus` asserts would fail; the assert stops the test early instead.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        spin = new QuietSpinEdit(&window);
        layout->addWidget(other);
        layout->addWidget(spin);
        window.resize(200, 80);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Gives the spin edit the focus without selecting, then sets its text and caret or selection
    // (selLength 0: caret at selStart; selStart -1: caret at the end).
    void prepare(const QString& text, int selStart = -1, int selLength = 0) {
        // Focus comes before `setText`, so the caret or selection set below is what the keys act
        // on, whatever focus entry did.
        spin->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(spin->hasFocus());
        spin->setText(text);
        if (selLength > 0)
            spin->setSelection(selStart, selLength);
        else
            spin->setCursorPosition(selStart < 0 ? int(text.size()) : selStart);
        // Zeroed last, so only refusals caused by the keys typed afterwards are counted.
        spin->beeps = 0;
    }

    // Types keys one by one; '\r' stands for Enter and '\b' for Backspace.
    void type(const QString& keys) {
        for (QChar c : keys) {
            if (c == QLatin1Char('\r'))
                QTest::keyClick(spin, Qt::Key_Return);
            else if (c == QLatin1Char('\b'))
                QTest::keyClick(spin, Qt::Key_Backspace);
            else
                QTest::keyClick(spin, c.toLatin1());
        }
    }

    // Clicks a quarter or three quarters of the way down the spin button, inside its upper or
    // lower half; for a 20-pixel-high button that is y 5 or y 15.
    void clickButtonHalf(bool upper) {
        TSpinButton* button = spin->spinButton();
        const int y = upper ? button->height() / 4 : button->height() * 3 / 4;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, y));
    }

    QWidget window;
    QLineEdit* other = nullptr;
    QuietSpinEdit* spin = nullptr;
};

// Each case's `beeps` is the number of refused keys: "a b+" makes four refusals, one for each
// character, and leaves "12" unchanged. A comma or minus typed over a selection holding the old
// one is accepted, because the selection is replaced.
TEST_F(RealSpinEditTest, TypingIsFiltered) {
    struct Case {
        const char* name;
        QString start;
        int selStart;
        int selLength;
        QString keys;
        QString expected;
        int beeps;
    };
    const std::vector<Case> cases = {
        {"point becomes comma", QString(), -1, 0, QStringLiteral("1.5"), QStringLiteral("1,5"), 0},
        {"second comma refused", QStringLiteral("1,5"), -1, 0, QStringLiteral(","), QStringLiteral("1,5"), 1},
        {"second point refused", QStringLiteral("1,5"), -1, 0, QStringLiteral("."), QStringLiteral("1,5"), 1},
        {"letters and blanks refused", QStringLiteral("12"), -1, 0, QStringLiteral("a b+"),
         QStringLiteral("12"), 4},
        {"leading minus", QString(), -1, 0, QStringLiteral("-5"), QStringLiteral("-5"), 0},
        {"second minus refused", QStringLiteral("-5"), -1, 0, QStringLiteral("-"), QStringLiteral("-5"), 1},
        {"second minus refused mid-text", QStringLiteral("-56"), 2, 0, QStringLiteral("-"),
         QStringLiteral("-56"), 1},
        {"minus typed at the start", QStringLiteral("5"), 0, 0, QStringLiteral("-"), QStringLiteral("-5"), 0},
        {"comma replaces a selected comma", QStringLiteral("1,5"), 0, 3, QStringLiteral(",25"),
         QStringLiteral(",25"), 0},
        {"minus replaces a selected minus", QStringLiteral("-5"), 0, 2, QStringLiteral("-7"),
         QStringLiteral("-7"), 0},
        {"Enter is not inserted", QStringLiteral("12"), -1, 0, QStringLiteral("\r"), QStringLiteral("12"), 0},
        {"Backspace edits", QStringLiteral("12"), -1, 0, QStringLiteral("\b"), QStringLiteral("1"), 0},
    };
    // All cases share one edit; `prepare` gives each one a clean start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.start, c.selStart, c.selLength);
        type(c.keys);
        EXPECT_EQ(spin->text(), c.expected);
        EXPECT_EQ(spin->beeps, c.beeps);
    }
}

// The pasted "2.5" goes in at the caret after "1" and keeps its point, unlike a typed point; the
// value still reads as 12.5.
TEST_F(RealSpinEditTest, PasteAndCutPassTheFilterUnlessReadOnly) {
    prepare(QStringLiteral("1"));
    QApplication::clipboard()->setText(QStringLiteral("2.5"));
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), QStringLiteral("12.5"));
    EXPECT_DOUBLE_EQ(spin->value(), 12.5);
    EXPECT_EQ(spin->beeps, 0);

    // Cutting the whole text empties the edit and leaves the text it had on the clipboard.
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("12.5"));

    // Read-only blocks only user edits: `setText` still changes the text, but Ctrl+V and Ctrl+X
    // leave "7" in place.
    spin->setReadOnly(true);
    spin->setText(QStringLiteral("7"));
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(spin, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), QStringLiteral("7"));
}

// Leaving the control and pressing Enter both fix a value outside the bounds or a text that is no
// number; a value inside the bounds keeps its text as typed.
TEST_F(RealSpinEditTest, CommitClampsOnlyOutsideTheBounds) {
    struct Case {
        double min, max;
        int precision;
        QString typed;
        QString expected;
    };
    // With min 0.1 and precision 2, "0,05" is raised to "0,10", while "5" stays unpadded because
    // it lies inside the bounds. An empty text or a lone "-" is no number and becomes the minimum.
    // Equal bounds (0..0 or 3..3) leave any value as typed.
    const std::vector<Case> cases = {
        {0.1, 1000000, 2, QStringLiteral("0,05"), QStringLiteral("0,10")},
        {0.1, 1000000, 2, QStringLiteral("5"), QStringLiteral("5")},
        {0.1, 1000000, 2, QStringLiteral("2000000"), QStringLiteral("1000000,00")},
        {0.1, 1000000, 2, QString(), QStringLiteral("0,10")},
        {0.1, 1000000, 2, QStringLiteral("-"), QStringLiteral("0,10")},
        {-5, 5, 0, QStringLiteral("-7,5"), QStringLiteral("-5")},
        {0, 0, 0, QStringLiteral("-123,5"), QStringLiteral("-123,5")},
        {0, 0, 0, QStringLiteral("99999999"), QStringLiteral("99999999")},
        {3, 3, 1, QStringLiteral("-4"), QStringLiteral("-4")},
    };
    enum class Commit { Leave, Enter };
    // The same table runs once committed by leaving the edit and once by Enter, with the same
    // expected texts.
    for (Commit how : {Commit::Leave, Commit::Enter}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (how == Commit::Leave ? "leave " : "Enter ") << c.min << ".."
                                            << c.max << " '" << c.typed.toStdString() << "'");
            spin->setMinValue(c.min);
            spin->setMaxValue(c.max);
            spin->setPrecision(c.precision);
            prepare(c.typed);
            if (how == Commit::Leave) {
                QTest::keyClick(spin, Qt::Key_Tab);
                // Tab moves focus on to the plain edit; the assert makes sure a focus-out really
                // happened before the text is checked.
                ASSERT_FALSE(spin->hasFocus());
            } else {
                QTest::keyClick(spin, Qt::Key_Return);
            }
            EXPECT_EQ(spin->text(), c.expected);
        }
    }
}

TEST_F(RealSpinEditTest, StepsByKeyAndButtonWithinTheBounds) {
    enum class Action { KeyUp, KeyDown, ClickUp, ClickDown };
    struct Case {
        const char* name;
        double min, max, increment;
        int precision;
        QString start;
        Action action;
        QString expected;
    };
    // "9,5" stepped up with max 10 stops at "10" rather than giving "10,5". With bounds 0..0,
    // stepping down from 0 gives -1. A text that is no number, "abc", steps from the minimum 2 to
    // 3.
    const std::vector<Case> cases = {
        {"Up key", 0, 10, 1, 0, QStringLiteral("5"), Action::KeyUp, QStringLiteral("6")},
        {"Down key", 0, 10, 1, 0, QStringLiteral("5"), Action::KeyDown, QStringLiteral("4")},
        {"upper half", 0, 10, 1, 0, QStringLiteral("5"), Action::ClickUp, QStringLiteral("6")},
        {"lower half", 0, 10, 1, 0, QStringLiteral("5"), Action::ClickDown, QStringLiteral("4")},
        {"up stops at max", 0, 10, 1, 0, QStringLiteral("9,5"), Action::ClickUp, QStringLiteral("10")},
        {"down stops at min", 0, 10, 1, 0, QStringLiteral("0,5"), Action::KeyDown, QStringLiteral("0")},
        {"unbounded goes below zero", 0, 0, 1, 0, QStringLiteral("0"), Action::ClickDown,
         QStringLiteral("-1")},
        {"fractional step", 0, 10, 0.25, 2, QStringLiteral("1"), Action::KeyUp, QStringLiteral("1,25")},
        {"no number steps from min", 2, 10, 1, 0, QStringLiteral("abc"), Action::KeyUp, QStringLiteral("3")},
    };
    // Bounds, increment and precision are set on every case, so none carries over from the case
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spin->setMinValue(c.min);
        spin->setMaxValue(c.max);
        spin->setIncrement(c.increment);
        spin->setPrecision(c.precision);
        prepare(c.start);
        switch (c.action) {
            case Action::KeyUp:
                QTest::keyClick(spin, Qt::Key_Up);
                break;
            case Action::KeyDown:
                QTest::keyClick(spin, Qt::Key_Down);
                break;
            case Action::ClickUp:
                clickButtonHalf(true);
                break;
            case Action::ClickDown:
                clickButtonHalf(false);
                break;
        }
        EXPECT_EQ(spin->text(), c.expected);
        // Steps inside the bounds, including those stopped at a bound, never count as refusals.
        EXPECT_EQ(spin->beeps, 0);
    }
}

TEST_F(RealSpinEditTest, ReadOnlyRefusesSteps) {
    spin->setMaxValue(10);
    prepare(QStringLiteral("5"));
    spin->setReadOnly(true);
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Down);
    clickButtonHalf(true);
    clickButtonHalf(false);
    EXPECT_EQ(spin->text(), QStringLiteral("5"));
    // Four refused actions, two keys and two clicks, each count one refusal.
    EXPECT_EQ(spin->beeps, 4);
}

// Focus starts on the other edit; a button click moves it to the spin edit, steps 5 up to 6 and
// selects nothing.
TEST_F(RealSpinEditTest, ClickingTheButtonFocusesTheEditWithoutSelecting) {
    other->setFocus(Qt::OtherFocusReason);
    spin->setText(QStringLiteral("5"));
    clickButtonHalf(true);
    EXPECT_TRUE(spin->hasFocus());
    EXPECT_EQ(spin->text(), QStringLiteral("6"));
    EXPECT_FALSE(spin->hasSelectedText());
}

// Each case uses a fresh, unshown edit with its default settings. The "same precision" and "same
// increment" cases show these are precision 0 and increment 1. Setting increment 0.5 rewrites
// "1,5" at precision 0, rounding half away from zero to "2".
TEST_F(RealSpinEditTest, PrecisionAndIncrementChangesRewriteOnlyWhenTheyChange) {
    struct Case {
        const char* name;
        QString start;
        std::function<void(TRealSpinEdit&)> change;
        QString expected;
        double increment;
    };
    const std::vector<Case> cases = {
        {"more decimals pad", QStringLiteral("1,5"), [](TRealSpinEdit& s) { s.setPrecision(2); },
         QStringLiteral("1,50"), 1},
        {"fewer decimals round half away", QStringLiteral("-2,45"),
         [](TRealSpinEdit& s) { s.setPrecision(1); }, QStringLiteral("-2,5"), 1},
        {"same precision keeps the text", QStringLiteral("1,5"), [](TRealSpinEdit& s) { s.setPrecision(0); },
         QStringLiteral("1,5"), 1},
        {"increment 0 ignored", QStringLiteral("1,5"), [](TRealSpinEdit& s) { s.setIncrement(0); },
         QStringLiteral("1,5"), 1},
        {"same increment keeps the text", QStringLiteral("1,5"), [](TRealSpinEdit& s) { s.setIncrement(1); },
         QStringLiteral("1,5"), 1},
        {"new increment rewrites", QStringLiteral("1,5"), [](TRealSpinEdit& s) { s.setIncrement(0.5); },
         QStringLiteral("2"), 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new edit per case, so a precision or increment set by one case cannot affect the next.
        QuietSpinEdit edit;
        edit.setText(c.start);
        c.change(edit);
        EXPECT_EQ(edit.text(), c.expected);
        EXPECT_DOUBLE_EQ(edit.increment(), c.increment);
    }
}

// Focus by Tab or Backtab selects all of "12,5"; a mouse click 6 pixels from the left places the
// caret without a selection.
TEST_F(RealSpinEditTest, KeyboardFocusSelectsAllButMouseFocusDoesNot) {
    spin->setText(QStringLiteral("12,5"));

    other->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(other, Qt::Key_Tab);
    ASSERT_TRUE(spin->hasFocus());
    EXPECT_EQ(spin->selectedText(), QStringLiteral("12,5"));

    other->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(other, Qt::Key_Backtab);  // wraps round to the spin edit
    ASSERT_TRUE(spin->hasFocus());
    EXPECT_EQ(spin->selectedText(), QStringLiteral("12,5"));

    other->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(6, spin->height() / 2));
    ASSERT_TRUE(spin->hasFocus());
    EXPECT_FALSE(spin->hasSelectedText());
}

// The text reads as units of 1/10000: comma and point both work, blanks around the number are
// ignored, and "1,23456" rounds to 12346. An exponent is accepted. Any text that is no number
// gives the minimum, 30000 here. Overflow saturates at ±kLimit, and underflow gives 0.
TEST(RealSpinEditValue, ReadsTheText) {
    struct Case {
        QString text;
        qint64 expected;
    };
    constexpr qint64 kMin = 30000;
    const std::vector<Case> cases = {
        {QStringLiteral("1,5"), 15000},
        {QStringLiteral("1.5"), 15000},
        {QStringLiteral(" 7 "), 70000},
        {QStringLiteral("-0,25"), -2500},
        {QStringLiteral(",5"), 5000},
        {QStringLiteral("5,"), 50000},
        {QStringLiteral("1,23456"), 12346},
        {QStringLiteral("1e2"), 1000000},
        {QString(), kMin},
        {QStringLiteral("-"), kMin},
        {QStringLiteral("abc"), kMin},
        {QStringLiteral("1,2,3"), kMin},
        {QStringLiteral("1.2.3"), kMin},
        {QStringLiteral("1e999"), TRealSpinEdit::kLimit},
        {QStringLiteral("-99999999999999999999999999"), -TRealSpinEdit::kLimit},
        {QStringLiteral("1e-999"), 0},
    };
    // A bare edit that is never shown, so these cases need no focus or window.
    TRealSpinEdit edit;
    edit.setMinValueFixed(kMin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        edit.setText(c.text);
        EXPECT_EQ(edit.valueFixed(), c.expected);
    }
}

// Precision 0 rounds 1.5 to "2" and -1.5 to "-2", half away from zero. A value of -1 at precision
// 1 shows as "0,0" without a sign. kLimit printed at precision 0 shows that the limit is 10^14
// whole units. A negative precision writes like precision 0.
TEST(RealSpinEditValue, WritesWithPrecisionDecimals) {
    struct Case {
        int precision;
        qint64 value;
        QString expected;
    };
    const std::vector<Case> cases = {
        {2, 15000, QStringLiteral("1,50")},
        {0, 15000, QStringLiteral("2")},
        {0, -15000, QStringLiteral("-2")},
        {1, -1, QStringLiteral("0,0")},
        {4, -1, QStringLiteral("-0,0001")},
        {6, 12345, QStringLiteral("1,234500")},
        {0, TRealSpinEdit::kLimit, QStringLiteral("100000000000000")},
        {-3, 15000, QStringLiteral("2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.precision << " " << c.value);
        TRealSpinEdit edit;
        edit.setPrecision(c.precision);
        edit.setValueFixed(c.value);
        EXPECT_EQ(edit.text(), c.expected);
    }
}

// The largest qint64 is cut to kLimit, and a step by a huge increment stays there. -1e300
// saturates the same way at the bottom, where a further step down stays at -kLimit.
TEST(RealSpinEditValue, SettersSaturateInsteadOfOverflowing) {
    TRealSpinEdit edit;
    edit.setValueFixed(std::numeric_limits<qint64>::max());
    EXPECT_EQ(edit.valueFixed(), TRealSpinEdit::kLimit);
    edit.setIncrementFixed(std::numeric_limits<qint64>::max());
    edit.stepUp();
    EXPECT_EQ(edit.valueFixed(), TRealSpinEdit::kLimit);
    edit.setValue(-1e300);
    edit.stepDown();
    EXPECT_EQ(edit.valueFixed(), -TRealSpinEdit::kLimit);
}

// Typing "1,5" emits 1 after "1", nothing for ",", since "1," is still 1, and 1.5 after "5". The
// following stepUp by the default increment 1 emits 2.5, so there are three signals for four
// changes of text.
TEST_F(RealSpinEditTest, ValueChangedFollowsTheValueNotEveryKey) {
    spin->setPrecision(1);
    prepare(QString());
    QSignalSpy spy(spin, &TRealSpinEdit::valueChanged);
    type(QStringLiteral("1,5"));
    spin->stepUp();
    std::vector<double> values;
    for (const QList<QVariant>& args : spy) values.push_back(args.at(0).toDouble());
    EXPECT_EQ(values, (std::vector<double>{1, 1.5, 2.5}));
}

TEST_F(RealSpinEditTest, LayoutKeepsOneLineAndTheButtonInside) {
    // Even a minimum lowered from outside is raised again on the next resize.
    spin->setMinimumHeight(0);
    // Asked for a height of 3, the edit keeps at least one line of text in its font.
    spin->resize(120, 3);
    EXPECT_GE(spin->height(), spin->fontMetrics().height());

    QFont big = spin->font();
    big.setPointSize(big.pointSize() * 3);
    spin->setFont(big);
    // A larger font raises the minimum height along with it.
    EXPECT_GE(spin->minimumHeight(), QFontMetrics(big).height());

    spin->setMinimumHeight(0);
    spin->resize(120, 40);
    const QRect button = spin->spinButton()->geometry();
    EXPECT_EQ(button.width(), TSpinButton::kWidth);
    EXPECT_TRUE(spin->rect().contains(button));
    // The button is its fixed width, lies within 4 pixels of the right edge, and the right text
    // margin keeps typed text clear of it.
    EXPECT_GE(button.left(), spin->width() - TSpinButton::kWidth - 4);
    EXPECT_GE(spin->textMargins().right(), TSpinButton::kWidth);

    // For a person to look at.
    spin->setFont(window.font());
    spin->setPrecision(2);
    spin->setValue(1234.5);
    spin->setCursorPosition(0);
    spin->resize(160, spin->sizeHint().height());
    // Saves a picture next to the test binary for a manual look; nothing asserts on it.
    window.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/realspinedit.png"));
}

}  // namespace
}  // namespace merota
