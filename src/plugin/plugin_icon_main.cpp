// A build step: writes the command's button picture as a PNG, which the plugin carries as a Qt
// resource for QGIS's plugin manager (it lists plugins before any command exists).
#include <QImage>
#include <QString>
#include <iostream>

#include "command/form1.h"
#include "forms/qt/picture_image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quorvane_plugin_icon OUTPUT.png\n";
        return 2;
    }
    const QImage image = forms::qt::toImage(*Form1::instance().Picture1.Picture());
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::cerr << "quorvane_plugin_icon: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
