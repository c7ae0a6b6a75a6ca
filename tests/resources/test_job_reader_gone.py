"""A document job whose reader has gone (the application was killed outright, so nothing could
stop the job) ends at once with every `ov` it runs and what those started, rather than going on
calling the model server for no one."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_translate_doc import Job  # noqa: E402

# An `ov` that never answers: it starts a helper in a group of its own, as `ov` starts `ov-ane`,
# notes both pids and waits.
HANGING_OV = """#!/usr/bin/python3
import os, subprocess, sys, time
helper = subprocess.Popen(["sleep", "300"], process_group=0, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
with open(os.environ["HANGING_OV_PIDS"], "a") as f:
    f.write("%d\\n%d\\n" % (os.getpid(), helper.pid))
time.sleep(300)
"""


def running(pid):
    """Whether `pid` runs (a zombie waiting to be reaped has ended)."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read().decode("ascii", "replace")
    except OSError:
        return False
    return stat[stat.rfind(")") + 2:][:1] != "Z"


class ReaderGoneTest(Job):
    stand_in_ov = HANGING_OV

    def setUp(self):
        super().setUp()
        self.pids_file = os.path.join(self.dir, "pids")
        self.env["HANGING_OV_PIDS"] = self.pids_file
        # Enough text for several batches, so that several `ov` run at once.
        self.document = self.path("notes.txt")
        with open(self.document, "w") as f:
            for n in range(120):
                f.write("Paragraph %d tells of the weather by the sea over a few lines of plain text, "
                        "long enough that the batches fill up quickly.\n\n" % n)

    def pids(self):
        try:
            with open(self.pids_file) as f:
                return [int(line) for line in f if line.strip()]
        except OSError:
            return []

    def wait_for(self, condition, seconds):
        end = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > end:
                return False
            time.sleep(0.05)
        return True

    def start_job(self):
        job = subprocess.Popen([sys.executable, "-B", self.script, self.document, "fr"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        self.addCleanup(self.kill_all, job)
        return job

    def kill_all(self, job):
        for pid in self.pids():
            if running(pid):
                os.kill(pid, 9)
        if job.poll() is None:
            job.kill()
        job.wait()

    def test_the_job_and_everything_it_started_end_once_nobody_reads_it(self):
        job = self.start_job()
        self.assertTrue(self.wait_for(lambda: len(self.pids()) >= 8, 30), "four `ov` with their helpers")

        job.stdout.close()
        job.stderr.close()

        try:
            job.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.fail("the job went on with nobody reading it")
        self.assertTrue(self.wait_for(lambda: not any(running(p) for p in self.pids()), 5),
                        "still running: %s" % [p for p in self.pids() if running(p)])

    def test_a_job_that_is_read_goes_on(self):
        job = self.start_job()
        self.assertTrue(self.wait_for(lambda: len(self.pids()) >= 8, 30))
        time.sleep(1)
        self.assertIsNone(job.poll())
        self.assertTrue(all(running(p) for p in self.pids()))


if __name__ == "__main__":
    unittest.main()
