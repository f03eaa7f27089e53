#!/usr/bin/env python3
"""Lays out a librime shared data folder and prebuilds it.

Copies the given source files into the OUTPUT folder and runs rime_deployer
on it, so that a fresh OUTPUT/build holds the compiled schemas, prisms and
tables that the runtime uses without compiling anything. Other files in
OUTPUT (data of other builders) are left alone. Fails unless every schema
listed in default.yaml came out of the build.
"""

import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile


# 2000-01-01 00:00 UTC.
SOURCE_TIME = 946684800


def listed_schemas(default_yaml: pathlib.Path) -> list[str]:
    return re.findall(r"^\s*-\s*schema:\s*(\S+)\s*$", default_yaml.read_text(encoding="utf-8"), re.M)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", required=True, type=pathlib.Path)
    parser.add_argument("--deployer", default="rime_deployer")
    parser.add_argument("sources", nargs="+", type=pathlib.Path)
    args = parser.parse_args()

    output: pathlib.Path = args.output
    output.mkdir(parents=True, exist_ok=True)
    shutil.rmtree(output / "build", ignore_errors=True)
    # The prebuilt files record each source's modification time: a fixed
    # one keeps a rebuild byte-identical.
    for source in args.sources:
        shutil.copyfile(source, output / source.name)
        os.utime(output / source.name, (SOURCE_TIME, SOURCE_TIME))

    schemas = listed_schemas(output / "default.yaml")
    if not schemas:
        print("default.yaml lists no schema", file=sys.stderr)
        return 1

    # The deployer keeps user state (installation record, user dictionaries)
    # in its user folder; that must not end up in the shipped data.
    with tempfile.TemporaryDirectory() as user:
        result = subprocess.run(
            [args.deployer, "--build", user, str(output), str(output / "build")],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout)
        return result.returncode

    build = output / "build"
    missing = [f"{schema}.{kind}" for schema in schemas
               for kind in ("schema.yaml", "prism.bin")
               if not (build / f"{schema}.{kind}").is_file()]
    if missing:
        sys.stderr.write(result.stdout)
        print("not built: " + ", ".join(missing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
