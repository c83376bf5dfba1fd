#pragma once
#include <QPointer>
#include <cstdint>

class QgisInterface;
class QProgressBar;

namespace plugin {

// The dialog's run in QGIS's status bar: lines written (of the records, where known) while it
// runs, then how many it wrote. The bar is QGIS's main window's, so the dialog stays as it is.
class StatusProgress {
public:
    explicit StatusProgress(QgisInterface& iface);
    ~StatusProgress();

    // Before a click: nothing written yet.
    void begin();
    // While the run writes; the run holds QGIS's event loop, so the bar is painted at once.
    void show(std::int64_t written, std::int64_t total);
    // After the click: the bar goes, and a run that wrote lines says how many.
    void end(std::int64_t written);

private:
    QgisInterface& iface_;
    QPointer<QProgressBar> bar_;
};

}  // namespace plugin
