#!/usr/bin/env python3
"""Writes the seeds of the movie fuzzer (media_movie/) with ffmpeg.

Movies in the form the intro movies are made in (MPEG-1 video in an MPEG
program stream), but a few frames of a few pixels: an even and an odd
size, and the bare video stream without its container.
"""
import os
import subprocess


def make(out, size, frames, container):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                    f"testsrc=size={size}:rate=25", "-frames:v", str(frames), "-c:v", "mpeg1video", "-q:v", "10",
                    "-f", container, out], check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(here, "media_movie")
    os.makedirs(folder, exist_ok=True)
    make(os.path.join(folder, "small.mpg"), "32x24", 3, "mpeg")
    make(os.path.join(folder, "odd.mpg"), "33x17", 2, "mpeg")
    make(os.path.join(folder, "stream.m1v"), "16x16", 2, "mpeg1video")


if __name__ == "__main__":
    main()
