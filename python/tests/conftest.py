"""The QuickFIX exchange simulator for the tests, named by ORVO_FIX_SIMULATOR: started on a free
port of 127.0.0.1 for each test that asks, stopped after it."""
import os
import subprocess
import sys
from pathlib import Path
from typing import Iterator, List

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))


class Simulator:
    def __init__(self, *arguments: str) -> None:
        program = os.environ.get("ORVO_FIX_SIMULATOR")
        if not program:
            pytest.skip("ORVO_FIX_SIMULATOR names no simulator")
        command: List[str] = [program, "--port", "0", "--target", "PY", *arguments]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        assert self.process.stdout is not None
        line = self.process.stdout.readline()  # "port N" once it listens
        if not line.startswith("port "):
            self.stop()
            raise RuntimeError(f"the simulator did not start: {line!r}")
        self.url = f"FIX:127.0.0.1:{int(line.split()[1])}"

    def settings(self) -> dict:
        return {"Url": self.url, "SenderCompID": "PY", "TargetCompID": "EXCH", "Timeout": 5000}

    def stop(self) -> None:
        self.process.terminate()
        self.process.wait(timeout=10)


@pytest.fixture
def simulator() -> Iterator[Simulator]:
    running = Simulator()
    yield running
    running.stop()


@pytest.fixture
def guarded_simulator() -> Iterator[Simulator]:
    """One that refuses a Logon without the Username alice."""
    running = Simulator("--user", "alice")
    yield running
    running.stop()
