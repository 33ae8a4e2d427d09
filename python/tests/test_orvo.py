"""The Python package over liborvo_c: messages as mappings, the library's failures as exceptions
with its message, and sessions against the QuickFIX simulator (with a queue, with callbacks,
market data, the failures)."""
import os
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

import orvo


def order(order_id: str) -> orvo.Message:
    return orvo.Message("NewOrderSingle", {
        "ClOrdID": order_id, "Symbol": "EUR/USD", "Side": 1, "OrdType": 2, "OrderQty": 1000,
        "Price": 1.25, "TransactTime": "20260101-00:00:00.000"})


def fill_of(session: orvo.Session, order_id: str) -> orvo.Message:
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        message = session.receive(timeout=1)
        if message is not None and message.get(11) == order_id and message.get(39) == "2":
            return message
    raise AssertionError(f"no fill of {order_id}")


def test_the_version_is_the_librarys():
    assert orvo.__version__ == orvo.library_version()
    assert orvo.field_tag("OrderQty") == 38
    assert orvo.field_name(1128, "FIX.5.0SP2") == "ApplVerID"


def test_a_message_is_a_mapping_of_tag_or_name_to_text():
    m = orvo.Message("D", {"ClOrdID": "a", 38: 1000, "Price": 1.25})
    assert m.type == "D"
    assert (m[11], m["38"], m["OrderQty"], m[44]) == ("a", "1000", "1000", "1.25")
    assert list(m) == ["11", "35", "38", "44"] and len(m) == 4
    del m["Price"]
    assert "Price" not in m and 44 not in m and m.get(44) is None
    with pytest.raises(KeyError):
        del m[44]
    with pytest.raises(orvo.NotFoundError, match="no field named OrderQuantity in FIX.4.4"):
        m["OrderQuantity"] = 1
    with pytest.raises(orvo.NotFoundError, match="no built-in dictionary for FIX.9"):
        orvo.Message("D", dialect="FIX.9")


def test_repeating_groups_are_lists_of_entries_that_outlive_nothing():
    request = orvo.Message("MarketDataRequest")
    for kind in ("0", "1"):
        request.add("NoMDEntryTypes", {"MDEntryType": kind})
    request.add(146, {"Symbol": "EUR/USD"})
    entries = request.group("NoMDEntryTypes")
    assert [e["MDEntryType"] for e in entries] == ["0", "1"]
    entries[1][269] = "2"
    del request  # the entries keep the message alive
    assert dict(entries[1]) == {"269": "2"}
    assert "267" not in list(entries[0]._owner)  # a count field is no item
    assert str(entries[0]._owner) == "146=1|55=EUR/USD|267=2|269=0|269=2|35=V"


def test_settings_failures_carry_the_librarys_message(tmp_path):
    with pytest.raises(orvo.SettingsError, match="did you mean HeartBtInt") as raised:
        orvo.Session(Url="FIX:127.0.0.1:1", SenderCompID="A", TargetCompID="B", HeartBeatInt=5)
    assert raised.value.code == 2 and raised.value.name == "ORVO_ERROR_SETTINGS"
    with pytest.raises(orvo.SettingsError, match="SenderCompID|sender"):
        orvo.Session(Url="FIX:127.0.0.1:1")
    config = tmp_path / "client.cfg"
    config.write_text("[SESSION]\nSenderCompID=A\nTargetCompID=B\nPassword=x\n")
    with pytest.raises(orvo.SettingsError, match="client.cfg:4"):
        orvo.Session(file=str(config))


def test_trades_through_the_queue_and_is_closed_after_the_block(simulator):
    with orvo.Session(simulator.settings()) as session:
        assert session.logged_on
        for number in range(3):
            session.send(order(f"q{number}"))
            assert fill_of(session, f"q{number}")["CumQty"] == "1000"
        reply = session.request(order("r1"))
        assert reply.type == "8" and reply["ClOrdID"] == "r1"
        with pytest.raises(orvo.InvalidMessageError, match="Side"):
            session.send(orvo.Message("NewOrderSingle", {"ClOrdID": "x"}))
        session.close()
        with pytest.raises(orvo.SessionClosedError, match="closed"):
            session.send(order("late"))
    assert not session.logged_on


def test_market_data_by_subscription(simulator):
    with orvo.Session(simulator.settings()) as session:
        request = orvo.Message("MarketDataRequest", {
            "MDReqID": "md1", "SubscriptionRequestType": 1, "MarketDepth": 1})
        request.add("NoMDEntryTypes", {"MDEntryType": 0})
        request.add("NoMDEntryTypes", {"MDEntryType": 1})
        request.add("NoRelatedSym", {"Symbol": "EUR/USD"})
        subscription = session.subscribe(request)
        prices = []
        while len(prices) < 2:
            update = session.receive(timeout=5)
            assert update is not None, "no market data"
            prices += [e["MDEntryPx"] for e in update.group("NoMDEntries") if "MDEntryPx" in e]
        assert all(float(p) > 0 for p in prices)
        session.unsubscribe(subscription)


def test_callbacks_run_on_the_sessions_thread_and_their_exceptions_come_back(simulator):
    fills, statuses, threads = [], [], set()
    filled = threading.Condition()
    failing = threading.Event()

    def on_message(message: orvo.Message) -> None:
        threads.add(threading.get_ident())
        if failing.is_set():
            raise ValueError("the strategy failed")
        if message.get("OrdStatus") == "2":
            with filled:
                fills.append(message["ClOrdID"])
                filled.notify_all()

    session = orvo.Session(simulator.settings(), on_message=on_message,
                           on_status=statuses.append)
    with session:
        for number in range(5):
            session.send(order(f"c{number}"))
        with filled:
            assert filled.wait_for(lambda: len(fills) == 5, timeout=10)
        assert threads and threading.get_ident() not in threads
        assert any(s.code == 6 and s.name == "Logged In" for s in statuses)
        failing.set()
        session.send(order("boom"))
        deadline = time.monotonic() + 10
        with pytest.raises(orvo.CallbackError, match="the strategy failed") as raised:
            while time.monotonic() < deadline:
                session.send(order(f"after{time.monotonic()}"))
                time.sleep(0.05)
        assert isinstance(raised.value.__cause__, ValueError)
        failing.clear()


def test_a_refused_logon_says_why(guarded_simulator):
    session = orvo.Session(guarded_simulator.settings())
    with pytest.raises(orvo.AuthenticationError, match="logon"):
        session.logon()
    session.free()
    session.free()  # twice does nothing


def test_the_example_trades_and_prints_its_summary(simulator):
    example = Path(__file__).resolve().parents[1] / "examples" / "trader.py"
    environment = dict(os.environ, PYTHONPATH=str(example.parents[1]))
    done = subprocess.run([sys.executable, str(example), "--url", simulator.url, "--sender", "PY",
                           "--target", "EXCH", "--orders", "3"], env=environment,
                          capture_output=True, text=True, timeout=60, check=False)
    assert (done.returncode, done.stdout.splitlines()[-1]) == (0, "orders 3 filled 3"), done.stderr
    refused = subprocess.run([sys.executable, str(example), "--url", "FIX:127.0.0.1:1",
                              "--sender", "PY", "--target", "EXCH"], env=environment,
                             capture_output=True, text=True, timeout=60, check=False)
    assert refused.returncode == 1
    assert refused.stderr.count("\n") == 1 and "cannot connect" in refused.stderr
