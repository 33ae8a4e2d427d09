#!/usr/bin/env python3
"""trader.py: a trading client on orvo's Python package. It logs on, sends N NewOrderSingle one
at a time, waits for each one's fill, logs out and prints a summary line:

    trader.py --url FIX:HOST:PORT --sender ID --target ID [--orders N]

Last line: orders N filled F. Exit status: 0 done, 1 with one line saying what failed, 2 wrong
arguments.
"""
import argparse
import sys
import time

import orvo


def wait_for_fill(session: orvo.Session, order_id: str, timeout: float = 10.0) -> bool:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        report = session.receive(timeout=max(0.0, deadline - time.monotonic()))
        if report is not None and report.type == "8" and report.get("ClOrdID") == order_id \
                and report.get("OrdStatus") == "2":
            return True
    return False


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--url", required=True)
    parser.add_argument("--sender", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--orders", type=int, default=0)
    options = parser.parse_args()

    filled = 0
    try:
        with orvo.Session(Url=options.url, SenderCompID=options.sender,
                          TargetCompID=options.target) as session:
            run = int(time.time() * 1000)  # ClOrdIDs unique across runs
            for number in range(1, options.orders + 1):
                order_id = f"{options.sender}-{run}-{number}"
                session.send(orvo.Message("NewOrderSingle", {
                    "ClOrdID": order_id, "Symbol": "EUR/USD", "Side": 1, "OrdType": 2,
                    "OrderQty": 1000, "Price": 1.25, "TransactTime": "20260101-00:00:00.000"}))
                if not wait_for_fill(session, order_id):
                    raise RuntimeError(f"order {order_id} was not filled within 10 s")
                filled += 1
            session.logout()
    except (orvo.OrvoError, RuntimeError) as failure:
        print(f"trader.py: {failure}", file=sys.stderr)
        print(f"orders {options.orders} filled {filled}")
        return 1
    print(f"orders {options.orders} filled {filled}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
