#!/usr/bin/env python3
"""Times `olvek-tool dtmf` against `multimon-ng -a DTMF` (fed by sox) on the
same 600 s recording, each as a whole process, and prints the medians, the
ratio of wall times and the peak memory of each.

    bench/dtmf_vs_multimon.py [--tool build/bench/tools/olvek-tool] [--runs 7]

The recording (8000 Hz, 16-bit mono: pink noise with eight DTMF digits
every ten seconds) is made with sox in a temporary folder. multimon-ng is
installed with apt-get when it is missing and this runs as root (or with
sudo); it is a benchmark's reference only, never a build or test need.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GOAL_WALL_RATIO = 5.0
GOAL_PEAK_MIB = 15.0

# Row and column tones of each digit.
TONES = {
    "1": (697, 1209), "2": (697, 1336), "3": (697, 1477), "A": (697, 1633),
    "4": (770, 1209), "5": (770, 1336), "6": (770, 1477), "B": (770, 1633),
    "7": (852, 1209), "8": (852, 1336), "9": (852, 1477), "C": (852, 1633),
    "*": (941, 1209), "0": (941, 1336), "#": (941, 1477), "D": (941, 1633),
}
CYCLE_DIGITS = "159#0*3D"
CYCLE_SECONDS = 10
CYCLES = 60


def sox(*args):
    subprocess.run(["sox", *map(str, args)], check=True)


def make_recording(folder):
    """600 s of pink noise with CYCLE_DIGITS every ten seconds."""
    fmt = ["-r", "8000", "-b", "16", "-c", "1"]
    pieces = []
    gap = os.path.join(folder, "gap.wav")
    sox("-n", *fmt, gap, "trim", "0", "0.1")
    for i, digit in enumerate(CYCLE_DIGITS):
        low, high = TONES[digit]
        tone = os.path.join(folder, f"tone{i}.wav")
        sox("-n", *fmt, tone, "synth", "0.15", "sine", low, "sine", high, "channels", "1", "vol", "0.6")
        pieces += [tone, gap]
    digits = os.path.join(folder, "digits.wav")
    sox(*pieces, digits, "pad", "0.5", f"{CYCLE_SECONDS}")
    cut = os.path.join(folder, "digits-cut.wav")
    sox(digits, cut, "trim", "0", str(CYCLE_SECONDS))
    noise = os.path.join(folder, "noise.wav")
    sox("-n", *fmt, noise, "synth", str(CYCLE_SECONDS), "pinknoise", "vol", "0.05")
    cycle = os.path.join(folder, "cycle.wav")
    sox("-m", cut, noise, cycle)
    recording = os.path.join(folder, "recording.wav")
    sox(cycle, recording, "repeat", str(CYCLES - 1))
    return recording


def ensure_multimon():
    if shutil.which("multimon-ng"):
        return True
    apt = shutil.which("apt-get")
    sudo = [] if os.geteuid() == 0 else (["sudo", "-n"] if shutil.which("sudo") else None)
    if not apt or sudo is None:
        print("multimon-ng is not installed and cannot be installed here (apt-get as root)", file=sys.stderr)
        return False
    print("multimon-ng is not installed: installing it with apt-get (for this benchmark only)", file=sys.stderr)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    install = sudo + [apt, "install", "-y", "--no-install-recommends", "multimon-ng"]
    if subprocess.run(install, env=env).returncode != 0:
        subprocess.run(sudo + [apt, "update"], env=env)
        subprocess.run(install, env=env)
    return shutil.which("multimon-ng") is not None


# GNU time measures a process's peak memory from a parent of its own size;
# measured from here it would include this interpreter's memory, which a
# child holds until it executes.
GNU_TIME = shutil.which("time", path="/usr/bin:/bin")


def run_once(command, shell=False):
    """Wall seconds, CPU seconds (all its processes), peak resident MiB (the
    largest process) and the output."""
    argv = ["sh", "-c", command] if shell else list(command)
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile(mode="r") as peak_file:
        if GNU_TIME:
            argv = [GNU_TIME, "-f", "%M", "-o", peak_file.name] + argv
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError(f"{command} exited with {os.waitstatus_to_exitcode(status)}")
        peak_kib = int(peak_file.read().split()[-1]) if GNU_TIME else usage.ru_maxrss
        out.seek(0)
        return wall, usage.ru_utime + usage.ru_stime, peak_kib / 1024.0, out.read().decode(errors="replace")


def measure(name, command, runs, shell=False):
    walls, cpus, peaks, output = [], [], [], ""
    for _ in range(runs):
        wall, cpu, peak, output = run_once(command, shell)
        walls.append(wall)
        cpus.append(cpu)
        peaks.append(peak)
    median = statistics.median(walls)
    cpu = statistics.median(cpus)
    print(f"{name:<28} median {median * 1000:8.1f} ms wall, {cpu * 1000:7.1f} ms CPU"
          f"  (wall runs: {' '.join(f'{w * 1000:.0f}' for w in walls)})  peak {max(peaks):6.1f} MiB")
    return median, cpu, max(peaks), output


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", default=os.path.join(here, "..", "build", "bench", "tools", "olvek-tool"))
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    if not os.access(args.tool, os.X_OK):
        sys.exit(f"no olvek-tool at {args.tool} (build it, or give --tool)")
    if not shutil.which("sox"):
        sys.exit("sox is needed to make the recording (scripts/setup installs it)")
    if not ensure_multimon():
        sys.exit(1)
    if not GNU_TIME:
        print("no /usr/bin/time (Debian package time): the peaks include this script's own memory", file=sys.stderr)

    with tempfile.TemporaryDirectory(prefix="olvek-dtmf-bench-") as folder:
        recording = make_recording(folder)
        print(f"recording: {CYCLES * CYCLE_SECONDS} s at 8000 Hz, {os.path.getsize(recording) >> 20} MiB, "
              f"\"{CYCLE_DIGITS}\" every {CYCLE_SECONDS} s; {args.runs} runs each")
        ours, our_cpu, our_peak, our_output = measure("olvek-tool dtmf", [args.tool, "dtmf", recording], args.runs)
        # multimon-ng reads raw 16-bit mono at 22050 Hz; sox converts on the way, as it would be used.
        pipeline = (f"sox -q '{recording}' -t raw -e signed -b 16 -r 22050 -c 1 - | "
                    "multimon-ng -q -c -a DTMF -t raw -")
        theirs, their_cpu, their_peak, their_output = measure("sox | multimon-ng -a DTMF", pipeline, args.runs, shell=True)

    ours_digits = "".join(line.split()[0] for line in our_output.splitlines() if line.strip())
    their_digits = "".join(line.split(":")[1].strip() for line in their_output.splitlines() if line.startswith("DTMF:"))
    expected = CYCLE_DIGITS * CYCLES
    print(f"digits found: olvek-tool {len(ours_digits)}, multimon-ng {len(their_digits)}, in the file {len(expected)}")
    ratio = theirs / ours
    print(f"wall time ratio multimon-ng / olvek-tool: {ratio:.2f}x (goal >= {GOAL_WALL_RATIO:.0f}x): "
          f"{'met' if ratio >= GOAL_WALL_RATIO else 'NOT met'}")
    print(f"CPU time ratio multimon-ng / olvek-tool: {their_cpu / max(our_cpu, 1e-6):.2f}x (for reference; "
          "on a loaded machine the wall times mostly show the wait for a core)")
    print(f"olvek-tool peak memory: {our_peak:.1f} MiB (goal < {GOAL_PEAK_MIB:.0f} MiB): "
          f"{'met' if our_peak < GOAL_PEAK_MIB else 'NOT met'}")
    if ours_digits != expected:
        print("olvek-tool did not report exactly the digits in the file", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
