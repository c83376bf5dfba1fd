#!/usr/bin/env python3
"""Runs a driver in the real qgis under a private X server (or, with --display, on the display
in use), with a fresh profile that has the plugin enabled, and ends with qgis's own exit status.

run_in_qgis.py --plugin-dir DIR --work DIR --driver FILE [--screen WxHxD | --display]
               [--with-processing]

The driver gets, through the environment: QUORVANE_WORK (a fresh folder of its own),
QUORVANE_EXAMPLES (the example data); tests/plugin is on its PYTHONPATH. The rest of the
environment passes through.
"""
import argparse
import os
import shutil
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_profile(profiles, plugin_dir, with_processing):
    settings = os.path.join(profiles, "profiles", "default", "QGIS")
    os.makedirs(settings)
    # Both groups, in this case: QGIS reads [Plugins] for what is on and [plugins] for where.
    # The core Python plugins stay off (they only slow the start), and so does the news feed.
    text = (
        "[Plugins]\n"
        "libquorvaneplugin=true\n"
        "\n"
        "[plugins]\n"
        f"searchPathsForPlugins={plugin_dir}\n"
        "\n"
        "[PythonPlugins]\n"
        f"processing={'true' if with_processing else 'false'}\n"
        "db_manager=false\n"
        "MetaSearch=false\n"
        "grassprovider=false\n"
        "\n"
        "[core]\n"
        "NewsFeed\\httpsfeedqgisorg\\disabled=true\n"
    )
    with open(os.path.join(settings, "QGIS3.ini"), "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin-dir", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--screen", default="1600x1000x24")
    parser.add_argument("--display", action="store_true")
    parser.add_argument("--with-processing", action="store_true",
                        help="keep QGIS's Processing plugin on (the toolbox, processing.run)")
    args = parser.parse_args()

    for tool in ("qgis",) if args.display else ("qgis", "xvfb-run"):
        if not shutil.which(tool):
            print(f"run_in_qgis: {tool} is not installed", file=sys.stderr)
            return 2
    work = os.path.abspath(args.work)
    # A plugin that crashed while loading is turned off in its profile: never reuse one.
    shutil.rmtree(work, ignore_errors=True)
    profiles = os.path.join(work, "profiles")
    write_profile(profiles, os.path.abspath(args.plugin_dir), args.with_processing)

    env = dict(os.environ)
    env["QUORVANE_WORK"] = work
    env["QUORVANE_EXAMPLES"] = os.path.join(HERE, "..", "..", "examples")
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [HERE, env.get("PYTHONPATH")]))
    env.pop("QT_QPA_PLATFORM", None)  # qgis needs a display; offscreen makes it crash
    # Embedded Python finds its library through the first python3 on PATH: make that the one
    # installed with qgis, not one a version manager put first.
    qgis_bin = os.path.dirname(os.path.realpath(shutil.which("qgis")))
    env["PATH"] = os.pathsep.join([qgis_bin, env.get("PATH", "")])
    # Tests run side by side: each looks for a free display from a number of its own, so that
    # two do not take the same one in the moment between looking and starting the server.
    first = 100 + zlib.crc32(work.encode()) % 400
    server = [] if args.display else [
        "xvfb-run", "-a", "-n", str(first), "-s", f"-screen 0 {args.screen}"]
    command = server + [
        "qgis", "--profiles-path", profiles, "--nologo", "--noversioncheck",
        "--code", os.path.abspath(args.driver),
    ]
    status = subprocess.run(command, env=env, cwd=work, check=False).returncode
    print(f"run_in_qgis: qgis exited with status {status}", file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
