# SQLite, the same library GDAL's GeoPackage driver runs on: the driver store writes a
# GeoPackage's spatial index on GDAL's own connection.
find_package(SQLite3 REQUIRED)
