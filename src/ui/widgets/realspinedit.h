#pragma once

#include <QLineEdit>
#include <QTimer>
#include <QWidget>

namespace merota {

// The up/down button at the right edge of a TRealSpinEdit: the upper half steps up, the lower half
// steps down. Holding a half down repeats the step.
class TSpinButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 15;

    explicit TSpinButton(QWidget* parent = nullptr);

signals:
    void upClicked();
    void downClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Half { None, Up, Down };

    void fire();
    void stopRepeat();

    Half m_pressed = Half::None;
    QTimer m_repeat;
};

// Single-line edit for a real number with a fixed number of decimals. Values are kept as counts of
// ten-thousandths so that stepping never accumulates floating-point error. The decimal separator
// shown and typed is the comma; a typed point becomes a comma.
//
// MinValue and MaxValue bound the value only when they differ; when equal the value is unbounded.
class TRealSpinEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(qint64 MinValue READ minValueFixed WRITE setMinValueFixed)
    Q_PROPERTY(qint64 MaxValue READ maxValueFixed WRITE setMaxValueFixed)
    Q_PROPERTY(qint64 Increment READ incrementFixed WRITE setIncrementFixed)
    Q_PROPERTY(int Precision READ precision WRITE setPrecision)
    Q_PROPERTY(qint64 Value READ valueFixed WRITE setValueFixed)

public:
    // Ten-thousandths per unit.
    static constexpr qint64 kScale = 10000;
    // Every fixed-point value is saturated to +-kLimit, so sums of two of them cannot overflow.
    static constexpr qint64 kLimit = 999'999'999'999'999'999;
    static constexpr int kMaxPrecision = 9;

    explicit TRealSpinEdit(QWidget* parent = nullptr);

    qint64 minValueFixed() const { return m_minValue; }
    void setMinValueFixed(qint64 v) { m_minValue = saturate(v); }
    double minValue() const { return toDouble(m_minValue); }
    void setMinValue(double v) { m_minValue = fromDouble(v); }

    qint64 maxValueFixed() const { return m_maxValue; }
    void setMaxValueFixed(qint64 v) { m_maxValue = saturate(v); }
    double maxValue() const { return toDouble(m_maxValue); }
    void setMaxValue(double v) { m_maxValue = fromDouble(v); }

    qint64 incrementFixed() const { return m_increment; }
    void setIncrementFixed(qint64 v);
    double increment() const { return toDouble(m_increment); }
    void setIncrement(double v) { setIncrementFixed(fromDouble(v)); }

    int precision() const { return m_precision; }
    // Clamped to 0..kMaxPrecision.
    void setPrecision(int decimals);

    // Read from the text; a text that is not a number reads as MinValue.
    qint64 valueFixed() const;
    double value() const { return toDouble(valueFixed()); }
    // Clamped to the bounds (when set) and written with exactly Precision decimals.
    void setValueFixed(qint64 v);
    void setValue(double v) { setValueFixed(fromDouble(v)); }

    // The same as the upper / lower half of the spin button and the Up / Down arrow keys.
    void stepUp() { step(m_increment); }
    void stepDown() { step(-m_increment); }

    TSpinButton* spinButton() const { return m_button; }

    // Text of v with `decimals` decimals and a comma, rounded half away from zero.
    static QString formatFixed(qint64 v, int decimals);
    // Text read as a decimal number (comma or first point as separator, optional exponent), in
    // ten-thousandths; false when the text is not a number.
    static bool parseFixed(const QString& text, qint64* result);

    static qint64 saturate(qint64 v) { return qBound(-kLimit, v, kLimit); }
    static qint64 fromDouble(double v);
    static double toDouble(qint64 v) { return static_cast<double>(v) / kScale; }

signals:
    // Emitted whenever the value read from the text changes, by typing or by setting it.
    void valueChanged(double value);

protected:
    // Signals a refused key or a step on a read-only control; virtual so tests can observe it.
    virtual void beep();

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool bounded() const { return m_minValue != m_maxValue; }
    qint64 clamp(qint64 v) const;
    void step(qint64 delta);
    // Rewrites the text when it is not a number or lies outside the bounds.
    void commitText();
    bool acceptsTypedChar(QChar c) const;
    void updateGeometries();
    void onTextChanged();

    TSpinButton* m_button;
    qint64 m_minValue = 0;
    qint64 m_maxValue = 0;
    qint64 m_increment = kScale;
    int m_precision = 0;
    qint64 m_lastValue = 0;
};

}  // namespace merota
