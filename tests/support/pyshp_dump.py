"""Prints a shapefile as pyshp reads it, as JSON: an independent reader of what the store wrote.

Usage: pyshp_dump.py PATH.shp. Exit 1 with the reader's message when it cannot read the file.
Numbers are printed as the .dbf holds them (text), so that no reader's rounding hides a change.
"""
import json
import sys

import shapefile


def main(path):
    try:
        with shapefile.Reader(path, encoding="utf-8") as r:
            fields = [{"name": f[0], "type": f[1], "width": f[2], "decimals": f[3]}
                      for f in r.fields[1:]]
            records = []
            for shape_rec in r.iterShapeRecords():
                shape = shape_rec.shape
                records.append({
                    "points": [list(p) for p in shape.points],
                    "z": list(getattr(shape, "z", []) or []),
                    "values": [v if isinstance(v, (str, type(None))) else repr(v)
                               for v in shape_rec.record],
                })
            out = {"shape_type": r.shapeType, "count": len(r), "fields": fields,
                   "records": records}
    except Exception as e:  # any reader failure is the test's finding
        print(f"pyshp cannot read {path}: {e}", file=sys.stderr)
        return 1
    json.dump(out, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
