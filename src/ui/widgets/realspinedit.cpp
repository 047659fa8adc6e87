#include "ui/widgets/realspinedit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

namespace merota {

namespace {

constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;

qint64 powerOfTen(int n) {
    qint64 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSpinButton

TSpinButton::TSpinButton(QWidget* parent) : QWidget(parent) {
    setFixedWidth(kWidth);
    // Clicking the button must not take the focus away from the edit it belongs to.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    m_repeat.setSingleShot(false);
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        // The release can get lost (a window opened meanwhile took the mouse); never repeat on.
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
            stopRepeat();
            return;
        }
        m_repeat.setInterval(kRepeatIntervalMs);
        fire();
    });
}

void TSpinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int upHeight = height() / 2;
    const QRect halves[] = {QRect(0, 0, width(), upHeight), QRect(0, upHeight, width(), height() - upHeight)};
    for (int i = 0; i < 2; ++i) {
        const Half half = i == 0 ? Half::Up : Half::Down;
        QStyleOption opt;
        opt.initFrom(this);
        opt.rect = halves[i];
        opt.state |= m_pressed == half ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &painter, this);
        opt.rect = halves[i].adjusted(2, 1, -2, -1);
        style()->drawPrimitive(half == Half::Up ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                               &opt, &painter, this);
    }
}

void TSpinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (QWidget* edit = parentWidget(); edit && edit->focusPolicy() != Qt::NoFocus && !edit->hasFocus())
        edit->setFocus(Qt::MouseFocusReason);
    m_pressed = event->position().y() < height() / 2.0 ? Half::Up : Half::Down;
    update();
    fire();
    m_repeat.start(kRepeatDelayMs);
}

void TSpinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    stopRepeat();
}

void TSpinButton::hideEvent(QHideEvent* event) {
    stopRepeat();
    QWidget::hideEvent(event);
}

void TSpinButton::stopRepeat() {
    m_repeat.stop();
    m_pressed = Half::None;
    update();
}

void TSpinButton::fire() {
    if (m_pressed == Half::Up) emit upClicked();
    if (m_pressed == Half::Down) emit downClicked();
}

// ---------------------------------------------------------------------------------------------
// TRealSpinEdit

TRealSpinEdit::TRealSpinEdit(QWidget* parent) : QLineEdit(parent), m_button(new TSpinButton(this)) {
    setText(QStringLiteral("0"));
    connect(m_button, &TSpinButton::upClicked, this, &TRealSpinEdit::stepUp);
    connect(m_button, &TSpinButton::downClicked, this, &TRealSpinEdit::stepDown);
    connect(this, &QLineEdit::textChanged, this, &TRealSpinEdit::onTextChanged);
    updateGeometries();
}

void TRealSpinEdit::setIncrementFixed(qint64 v) {
    v = saturate(v);
    if (v == 0 || v == m_increment) return;
    m_increment = v;
    setValueFixed(valueFixed());
}

void TRealSpinEdit::setPrecision(int decimals) {
    decimals = qBound(0, decimals, kMaxPrecision);
    if (decimals == m_precision) return;
    m_precision = decimals;
    setValueFixed(valueFixed());
}

qint64 TRealSpinEdit::valueFixed() const {
    qint64 v = 0;
    return parseFixed(text(), &v) ? v : m_minValue;
}

void TRealSpinEdit::setValueFixed(qint64 v) {
    setText(formatFixed(clamp(saturate(v)), m_precision));
}

qint64 TRealSpinEdit::clamp(qint64 v) const {
    if (!bounded()) return v;
    // Bounds given the wrong way round still describe a range; don't let them swap meaning.
    return qBound(qMin(m_minValue, m_maxValue), v, qMax(m_minValue, m_maxValue));
}

void TRealSpinEdit::step(qint64 delta) {
    if (isReadOnly()) {
        beep();
        return;
    }
    // Both terms lie within +-kLimit, so the sum cannot overflow.
    setValueFixed(valueFixed() + delta);
}

void TRealSpinEdit::commitText() {
    qint64 v = 0;
    if (!parseFixed(text(), &v)) {
        // Show what the control will report instead of text that reads as something else.
        setValueFixed(m_minValue);
    } else if (clamp(v) != v) {
        setValueFixed(v);
    }
}

QString TRealSpinEdit::formatFixed(qint64 v, int decimals) {
    decimals = qBound(0, decimals, kMaxPrecision);
    v = saturate(v);
    constexpr int kStoredDecimals = 4;
    // Work on the magnitude in units of the last shown decimal (at most four of them are stored).
    const int shown = qMin(decimals, kStoredDecimals);
    const quint64 divisor = static_cast<quint64>(powerOfTen(kStoredDecimals - shown));
    const quint64 magnitude = (static_cast<quint64>(v < 0 ? -v : v) + divisor / 2) / divisor;
    const quint64 unit = static_cast<quint64>(powerOfTen(shown));

    // A value that rounds to zero is shown without a sign.
    QString result = v < 0 && magnitude != 0 ? QStringLiteral("-") : QString();
    result += QString::number(magnitude / unit);
    if (decimals > 0) {
        result += QLatin1Char(',');
        result += QStringLiteral("%1").arg(magnitude % unit, shown, 10, QLatin1Char('0'));
        result += QString(decimals - shown, QLatin1Char('0'));
    }
    return result;
}

bool TRealSpinEdit::parseFixed(const QString& text, qint64* result) {
    static const QRegularExpression kNumber(
        QStringLiteral("^([+-]?)([0-9]*)(?:,([0-9]*))?(?:[eE]([+-]?[0-9]+))?$"));
    QString s = text.trimmed();
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    if (point >= 0) s[point] = QLatin1Char(',');
    const QRegularExpressionMatch m = kNumber.match(s);
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0)) return false;

    QString normalized = m.captured(1) + m.captured(2);
    if (m.capturedLength(2) == 0) normalized += QLatin1Char('0');
    if (m.capturedLength(3) > 0) normalized += QLatin1Char('.') + m.captured(3);
    if (m.capturedLength(4) > 0) normalized += QLatin1Char('e') + m.captured(4);
    // The syntax is already checked: a false `ok` here only means out of range, and the value
    // is then +-infinity or 0, which fromDouble saturates.
    bool ok = false;
    *result = fromDouble(normalized.toDouble(&ok));
    return true;
}

qint64 TRealSpinEdit::fromDouble(double v) {
    if (std::isnan(v)) return 0;
    const double scaled = v * static_cast<double>(kScale);
    if (scaled >= static_cast<double>(kLimit)) return kLimit;
    if (scaled <= -static_cast<double>(kLimit)) return -kLimit;
    return static_cast<qint64>(std::llround(scaled));
}

void TRealSpinEdit::beep() {
    QApplication::beep();
}

bool TRealSpinEdit::acceptsTypedChar(QChar c) const {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return true;
    if (c != QLatin1Char(',') && c != QLatin1Char('-')) return false;
    // The typed key replaces the selection, so only the text that stays counts.
    QString remaining = text();
    int caret = cursorPosition();
    if (hasSelectedText()) {
        caret = selectionStart();
        remaining.remove(caret, selectedText().size());
    }
    if (c == QLatin1Char(',')) return !remaining.contains(QLatin1Char(','));
    return !remaining.contains(QLatin1Char('-')) || caret == 0;
}

void TRealSpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
            stepUp();
            event->accept();
            return;
        case Qt::Key_Down:
            stepDown();
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter confirms the dialog without the focus leaving the edit; commit the value first
            // so that whoever reads it then sees it within the bounds. The base class does not
            // insert the key and passes it on to the dialog's default button.
            if (!isReadOnly()) commitText();
            QLineEdit::keyPressEvent(event);
            return;
        default:
            break;
    }

    const QString typed = event->text();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Ctrl / Ctrl+Shift combinations are shortcuts (copy, paste, select all ...), never typed text.
    const bool shortcut = mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier);
    const bool printable =
        !typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0).category() == QChar::Other_Format ||
                             typed.at(0).category() == QChar::Other_PrivateUse || typed.at(0).isSurrogate());
    if (isReadOnly() || shortcut || !printable) {
        QLineEdit::keyPressEvent(event);
        return;
    }

    QChar c = typed.size() == 1 ? typed.at(0) : QChar();
    if (c == QLatin1Char('.')) c = QLatin1Char(',');
    if (typed.size() != 1 || !acceptsTypedChar(c)) {
        event->accept();
        beep();
        return;
    }
    if (c == typed.at(0)) {
        QLineEdit::keyPressEvent(event);
    } else {
        QKeyEvent comma(event->type(), Qt::Key_Comma, event->modifiers(), QString(c), event->isAutoRepeat(),
                        static_cast<quint16>(event->count()));
        QLineEdit::keyPressEvent(&comma);
        event->setAccepted(comma.isAccepted());
    }
}

void TRealSpinEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        selectAll();
}

void TRealSpinEdit::focusOutEvent(QFocusEvent* event) {
    // A context menu or a switch to another application is not leaving the control.
    const Qt::FocusReason reason = event->reason();
    if (!isReadOnly() && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        commitText();
    QLineEdit::focusOutEvent(event);
}

void TRealSpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    updateGeometries();
}

void TRealSpinEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometries();
}

void TRealSpinEdit::updateGeometries() {
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this);
    // One line of the font, the frame and QLineEdit's own one-pixel vertical margin on each side.
    const int minHeight = fontMetrics().height() + 2 * frame + 2;
    if (minimumHeight() != minHeight) setMinimumHeight(minHeight);

    const QRect contents = rect().adjusted(frame, frame, -frame, -frame);
    m_button->setGeometry(contents.right() - TSpinButton::kWidth + 1, contents.top(), TSpinButton::kWidth,
                          contents.height());
    const QMargins margins(0, 0, TSpinButton::kWidth, 0);
    if (textMargins() != margins) setTextMargins(margins);
}

void TRealSpinEdit::onTextChanged() {
    const qint64 v = valueFixed();
    if (v == m_lastValue) return;
    m_lastValue = v;
    emit valueChanged(toDouble(v));
}

}  // namespace merota
