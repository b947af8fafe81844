#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QFontMetrics;
class QLabel;
class QLineEdit;
class QScrollBar;

// A rectangle of a dialog template in pixels: x units are a quarter of the
// font's average character width, y units an eighth of its height.
QRect MapDialogRect(const QFontMetrics& metrics, const QRect& dialogUnits);

// One page of the Options sheet, laid out from a dialog template. Its
// controls are made and filled from theSettings when the page is first
// shown; a page taller than its visible area scrolls, one pixel a line.
class COptionsPage : public QWidget
{
    Q_OBJECT

public:
    // templateSize in dialog units; the caption is the tab's text.
    COptionsPage(const QString& caption, const QSize& templateSize, QWidget* parent = nullptr);

    const QString& Caption() const { return m_caption; }
    // True once the page was shown: only then may StoreSettings run.
    bool IsCreated() const { return m_created; }
    // Copies the controls into theSettings.
    virtual void StoreSettings() = 0;

    // The first control that takes the keyboard focus, or null.
    QWidget* FirstControl() const;
    // Height of the box around all controls plus 10; 0 until first shown.
    int ContentHeight() const { return m_contentHeight; }
    int ScrollOffset() const { return m_scrollOffset; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }
    // Where a control lies when the page is not scrolled.
    QRect HomeGeometry(const QWidget* control) const;

    // Lays the template out this many times wider, for a desktop; only
    // before the page is first shown.
    void SetWidthScale(double scale) { m_widthScale = scale; }
    double WidthScale() const { return m_widthScale; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    virtual void CreateControls() = 0;
    virtual void LoadSettings() = 0;

    // Controls at their template places, in the order of the template.
    QLabel* AddLabel(const QString& text, const QRect& units, bool centred = false);
    QLineEdit* AddEdit(const QRect& units);
    QLineEdit* AddDigits(const QRect& units);
    // The label wraps onto further lines when it is wider than the box.
    QCheckBox* AddCheck(const QString& text, const QRect& units);
    QComboBox* AddList(const QRect& units, const QStringList& items);
    void AddControl(QWidget* control, const QRect& units);

    // The conversions of the template's controls.
    static void SetText(QLineEdit* edit, const QString& text);
    static QString Text(const QLineEdit* edit);
    static void SetNumber(QLineEdit* edit, std::int32_t value);
    // 0 for text that is no signed decimal number, an empty field included.
    static std::int32_t Number(const QLineEdit* edit);
    static void SetChecked(QCheckBox* box, std::int32_t value);
    static std::int32_t Checked(const QCheckBox* box);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SControl {
        QWidget* widget;
        QRect home;
    };

    void Create();
    // A template rectangle in pixels, widened by the width scale.
    QRect MapUnits(const QRect& units) const;
    void ResetScrolling();
    void ScrollTo(int position);
    void ScrollIntoView(const QWidget* control);
    QString WrapText(const QString& text, int width) const;

    QString m_caption;
    QSize m_templateSize;
    double m_widthScale = 1.0;
    QScrollBar* m_scrollBar = nullptr;
    std::vector<SControl> m_controls;
    bool m_created = false;
    int m_contentHeight = 0;
    int m_scrollOffset = 0;
};
