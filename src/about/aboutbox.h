#pragma once

// The About window: the program's disc icon, name and version, and the
// link "Kestrow Manual" to its home page, which opens in the user's browser
// when clicked or, with the focus on it, with Space or Return.
// Centred on the main screen when made.
//
// One shared instance, made by ShowShared on first use and brought forward
// when asked for again; it deletes itself when closed (close box or
// File > Close while it is in front). Main thread only.

#include <QPointer>
#include <QUrl>
#include <QWidget>

class CResizeCanvas;
class QLabel;

class AboutBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize WindowSize{300, 229};

    // Brings the open window forward, or makes, centres and shows a new one
    // showing `homepage`.
    static AboutBox* ShowShared(const QUrl& homepage, QWidget* parent = nullptr);
    // The open window, or nullptr.
    static AboutBox* SharedInstance();

    // The home page address; StaticText2 reads "Kestrow Manual" and shows the
    // address (a file address as its path) as its tool tip.
    [[nodiscard]] QUrl Homepage() const { return m_homepage; }

    CResizeCanvas* CResizeCanvas1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* VersionText = nullptr;
    QLabel* StaticText2 = nullptr;
    // The link's click area, lying over StaticText2; it takes the focus.
    QWidget* Canvas1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AboutBox(const QUrl& homepage, QWidget* parent);
    void EnableMenuItems();
    void FileClose();

    QUrl m_homepage;
};
