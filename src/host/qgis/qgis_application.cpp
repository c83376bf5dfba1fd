#include "host/qgis/qgis_application.h"

#include "host/host_error.h"

namespace host::qgis {

Ref<IApplication> newQgisApplication(QgsProject&) {
    raiseHost(err::kHostFailure, "the host over QGIS is not built yet");
}

}  // namespace host::qgis
