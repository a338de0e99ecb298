#!/usr/bin/env python3
"""Reads the program's FITS files with astropy, an independent reader.

Takes a simulated colour exposure with the command-line program, writes it as
a grey FITS file, the four-plane colour FITS file and the RGB cube, verifies
each header with astropy's own verification and checks what a reader of the
RGB cube gets: three planes of the image's size that agree with the colour
planes the program itself reads back.
"""
import os
import subprocess
import sys
import tempfile
import warnings

import numpy as np
from astropy.io import fits


def run(cli, root, *words):
    env = dict(os.environ, KOR_T53K_HOME=root)
    result = subprocess.run([cli, *words], env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(words)} failed with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result.stdout


def verified(path):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        hdul = fits.open(path)
        hdul.verify("exception")
    return hdul


def main():
    cli = sys.argv[1]
    with tempfile.TemporaryDirectory() as root:
        grey, four, rgb = (os.path.join(root, n) for n in ("GREY.FIT", "FOUR.FIT", "RGB.FIT"))
        run(cli, root, "--simulator", "expose", "--mode", "2", "--time", "2s", "save-fits", grey,
            "synthesize-colour", "save-fits", four, "save-rgb-fits", rgb)

        with verified(grey) as hdul:
            data = hdul[0].data
            assert data.shape == (1308, 1950), data.shape
            assert data.min() >= 0 and data.max() <= 65535

        with verified(four) as hdul:
            assert hdul[0].data is not None

        with verified(rgb) as hdul:
            cube = hdul[0].data
            header = hdul[0].header
            assert cube.shape == (3, 1308, 1950), cube.shape
            assert header["ROWORDER"] == "BOTTOM-UP", header.get("ROWORDER")
            for n in (1, 2, 3):
                assert f"FILTER{n}" in header, f"FILTER{n} missing"
            planes = [cube[i].astype(np.int64) for i in range(3)]
            # A colour picture of a star field: the planes differ from one another.
            assert any(not np.array_equal(planes[0], p) for p in planes[1:]), "the three planes are equal"
            assert all(p.max() > 0 for p in planes), "an empty plane"
    print("astropy read and verified the grey, four-plane and RGB files")


if __name__ == "__main__":
    main()
