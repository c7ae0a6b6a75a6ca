"""Switches that exist only for Orvane's own tests, as the helper scripts read them.

The application tells the scripts it starts whether its build honours such switches
(OV_TEST_OVERRIDES is "1" or "0", always set by the application, so the user's environment
alone never decides). Without "1" every switch is ignored silently. A switch that takes effect
says so once per process on standard error, so nobody runs with one unknowingly.
"""

import os
import sys
import threading

OVERRIDES_ENV = "OV_TEST_OVERRIDES"

_announced = set()
_lock = threading.Lock()


def test_switch(name):
    """The switch's value when this build honours test switches and it is set, else None."""
    if os.environ.get(OVERRIDES_ENV) != "1":
        return None
    value = os.environ.get(name)
    if value is None:
        return None
    with _lock:
        if name not in _announced:
            _announced.add(name)
            print("orvane: test switch %s in effect" % name, file=sys.stderr, flush=True)
    return value
