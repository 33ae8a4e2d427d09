#!/usr/bin/env python3
"""Order round trips through the Python package against the simulator, one order in flight:
prints "per_order_us MEAN MEDIAN CPU" (CPU: the interpreter's, all its threads) over --orders orders after 100 to warm up. Run by
c_roundtrip_bench (roundtrip/python)."""
import argparse
import statistics
import time

import orvo


def trade(session: orvo.Session, order_id: str) -> None:
    session.send(orvo.Message("D", {11: order_id, 55: "EUR/USD", 54: 1, 40: 2, 38: 1000,
                                    44: 1.25, 60: "20260101-00:00:00.000"}))
    while True:
        reply = session.receive(timeout=10)
        if reply is None:
            raise RuntimeError(f"no fill of {order_id}")
        if reply.get(39) == "2":
            return


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", required=True)
    parser.add_argument("--orders", type=int, default=1000)
    options = parser.parse_args()
    run = time.time_ns()  # the simulator answers a ClOrdID once
    with orvo.Session(Url=options.url, SenderCompID="BENCH-PY", TargetCompID="EXCH",
                      ResetOnLogon=True) as session:
        for number in range(100):
            trade(session, f"W{run}-{number}")
        samples = []
        cpu = time.process_time()
        for number in range(options.orders):
            start = time.perf_counter()
            trade(session, f"P{run}-{number}")
            samples.append((time.perf_counter() - start) * 1e6)
        cpu = (time.process_time() - cpu) * 1e6 / options.orders
    print(f"per_order_us {statistics.fmean(samples):.2f} {statistics.median(samples):.2f} {cpu:.2f}")


if __name__ == "__main__":
    main()
