/*
 * Keeps one progress bar in QGIS's status bar, made hidden by the constructor, filled by show()
 * and hidden again by end(). Where QGIS offers no status bar, bar_ stays null and the other
 * methods do nothing.
 */
#include "plugin/status_progress.h"

#include <qgisinterface.h>
#include <qgsstatusbar.h>

#include <QProgressBar>

namespace plugin {

StatusProgress::StatusProgress(QgisInterface& iface) : iface_(iface) {
    QgsStatusBar* status = iface_.statusBarIface();
    if (!status) return;
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("quorvaneProgress"));
    bar_->setMaximumWidth(260);
    bar_->setTextVisible(true);
    bar_->hide();
    status->addPermanentWidget(bar_, 0, QgsStatusBar::AnchorRight);
}

StatusProgress::~StatusProgress() {
    // The QPointer turns null if Qt has already deleted the bar with its parent, which prevents a
    // second delete.
    if (!bar_) return;
    if (QgsStatusBar* status = iface_.statusBarIface()) status->removeWidget(bar_);
    delete bar_.data();
}

void StatusProgress::begin() {
    if (bar_) bar_->hide();
}

void StatusProgress::show(std::int64_t written, std::int64_t total) {
    if (!bar_) return;
    bar_->setFormat(total > 0 ? QStringLiteral("Quorvane: %1 of %2 lines").arg(written).arg(total)
                              : QStringLiteral("Quorvane: %1 lines").arg(written));
    bar_->show();
    if (total > 0) {
        bar_->setRange(0, 1000);
        // Scaled to thousandths, so 64-bit counts fit the bar's int range: 30 of 120 gives 250.
        bar_->setValue(static_cast<int>(1000.0 * static_cast<double>(written) / total));
    } else {
        bar_->setRange(0, 0);  // busy: the total is unknown
    }
    bar_->repaint();
}

void StatusProgress::end(std::int64_t written) {
    if (!bar_) return;
    bar_->hide();
    if (written > 0 && iface_.statusBarIface())
        iface_.statusBarIface()->showMessage(
            QStringLiteral("Quorvane: wrote %1 lines").arg(written), 10000);
}

}  // namespace plugin
