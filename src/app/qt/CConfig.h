#pragma once

#include <QDialog>
#include <functional>

// "Config": says that no scanner was found and offers "&Rescan". Rescan asks the
// transports to search again and closes the window with OK; a search that fails keeps the
// window open. Closing it any other way gives up.
class CConfig : public QDialog {
    Q_OBJECT
public:
    // Searches for devices again; false when the search itself failed.
    using Rescan = std::function<bool()>;

    explicit CConfig(Rescan rescan, QWidget* parent = nullptr);

    void RescanNow();

private:
    Rescan rescan_;
};
