#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns the RESULT lines of bench/run into the table of ratios it prints,
and optionally into the measured part of docs/performance.md and a plot of
the refresh times (SVG, drawn here: no plotting package needed)."""

import argparse
import math
import sys

BEGIN = "<!-- bench:begin (written by bench/run; edit outside these marks) -->"
END = "<!-- bench:end -->"


def read_results(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("RESULT "):
                continue
            row = {}
            for field in line.split()[1:]:
                key, _, value = field.partition("=")
                row[key] = value
            rows.append(row)
    return rows


def num(row, key):
    try:
        return float(row.get(key, "nan"))
    except ValueError:
        return float("nan")


def ratio(a, b):
    return a / b if b and not math.isnan(a) and not math.isnan(b) else float("nan")


def verdict(ok):
    return "met" if ok else "**missed**"


def ms(seconds):
    return f"{seconds * 1000:.2f}"


class Report:
    def __init__(self, rows):
        self.rows = rows
        self.lines = []
        self.goals = []  # (figure, what, value, goal, met)
        self.last_table = -1

    def of(self, bench):
        return [r for r in self.rows if r.get("bench") == bench]

    def table(self, header, body):
        if not body:
            # A part this run left out: no empty table, nor its heading.
            heading = max((i for i, line in enumerate(self.lines) if line.startswith("### ")), default=-1)
            if heading >= self.last_table:
                del self.lines[heading:]
            return
        self.lines.append("| " + " | ".join(header) + " |")
        self.lines.append("|" + "|".join("---" for _ in header) + "|")
        for row in body:
            self.lines.append("| " + " | ".join(str(c) for c in row) + " |")
        self.lines.append("")
        self.last_table = len(self.lines)

    def goal(self, figure, what, value, goal, met):
        self.goals.append((figure, what, value, goal, met))
        return verdict(met)

    def build(self):
        machine = (self.of("machine") or [{}])[0]
        self.lines += [
            f"Measured {machine.get('date', '?')} on {machine.get('nproc', '?')} cores of "
            f"{machine.get('cpu', '?').replace('_', ' ')}, {machine.get('mem_gib', '?')} GiB, "
            f"Linux {machine.get('kernel', '?')}, curl {machine.get('curl', '?')}; "
            f"big file {machine.get('big_mib', '?')} MiB ({machine.get('size_note', '').replace('_', ' ')})"
            + (" — QUICK RUN, not representative" if machine.get("quick") == "1" else "")
            + ". Ratios are Parvane / reference; servers on 127.0.0.1.",
            "",
        ]

        self.lines += ["### 1. Refresh of a large box (times in ms, medians of 11)", ""]
        body = []
        for r in self.of("refresh"):
            changed = ratio(num(r, "changed_s"), num(r, "ref_changed_s"))
            wire = num(r, "unchanged_wire_up") + num(r, "unchanged_wire_down")
            body.append([
                r["server"], r["entries"], f"{num(r, 'file_bytes') / 1024:.0f} KiB",
                ms(num(r, "changed_s")), ms(num(r, "ref_changed_s")), f"{changed:.2f}",
                self.goal("1", f"changed refresh, {r['entries']} entries, {r['server']}", f"{changed:.2f}",
                          "≤ 1.5", changed <= 1.5),
                ms(num(r, "changed_view_s")), ms(num(r, "unchanged_s")), ms(num(r, "ref_unchanged_s")),
                f"{wire:.0f} B",
                self.goal("1", f"unchanged refresh bytes, {r['entries']} entries, {r['server']}",
                          f"{wire:.0f} B", "< 512 B", wire < 512),
                ms(num(r, "first_fill_s")),
            ])
        self.table(["server", "entries", "file", "changed", "curl+pugixml", "ratio", "goal ≤ 1.5",
                    "view update after", "unchanged", "curl 304", "unchanged on the wire", "goal < 512 B",
                    "first fill"], body)
        views = {r.get("view") for r in self.of("refresh")}
        self.lines += [f"List model: the shell's KeyedListModel with a KeyedListView attached ({', '.join(sorted(views))}). "
                       "\"changed\": 1 % of the names replaced since the last refresh; the view's own relayout "
                       "and painting afterwards is the column \"view update after\".", ""]

        self.lines += ["### 2.–3. Sending and opening a big file (medians)", ""]
        body = []
        for r in self.of("send") + self.of("open"):
            wall = ratio(num(r, "wall_s"), num(r, "ref_wall_s"))
            cpu = ratio(num(r, "cpu_s"), num(r, "ref_cpu_s"))
            above = (num(r, "rss_kib") - num(r, "idle_rss_kib")) / 1024
            what = f"{r['bench']} {r['mib']} MiB, {r['server']}"
            body.append([
                r["bench"], r["server"], f"{num(r, 'wall_s'):.2f} / {num(r, 'ref_wall_s'):.2f}", f"{wall:.2f}",
                self.goal("2-3", what + ", wall", f"{wall:.2f}", "≤ 1.1", wall <= 1.1),
                f"{num(r, 'cpu_s'):.2f} / {num(r, 'ref_cpu_s'):.2f}", f"{cpu:.2f}",
                self.goal("2-3", what + ", CPU", f"{cpu:.2f}", "≤ 1.5", cpu <= 1.5),
                f"{num(r, 'rss_kib') / 1024:.1f} (idle {num(r, 'idle_rss_kib') / 1024:.1f})", f"{above:.1f}",
                self.goal("2-3", what + ", memory above idle", f"{above:.1f} MiB", "≤ 8 MiB", above <= 8),
                f"{num(r, 'ref_rss_kib') / 1024:.1f}",
            ])
        self.table(["", "server", "wall s: parvane-cli / curl", "ratio", "goal ≤ 1.1", "CPU s: cli / curl", "ratio",
                    "goal ≤ 1.5", "peak RSS MiB", "above idle", "goal ≤ 8 MiB", "curl peak RSS MiB"], body)

        self.lines += ["### 4. Name check (CheckDocPresence; ms, medians of 50)", ""]
        body = []
        for r in self.of("namecheck"):
            grow = ratio(num(r, "big_s"), num(r, "small_s"))
            body.append([r["server"], ms(num(r, "small_s")), ms(num(r, "big_s")), f"{grow:.2f}",
                         self.goal("4", f"name check big / 1 KiB, {r['server']}", f"{grow:.2f}",
                                   "no growth (≤ 1.5)", grow <= 1.5),
                         f"{r.get('small_wire_down')} / {r.get('big_wire_down')} B",
                         f"{ms(num(r, 'small_ref_s'))} / {ms(num(r, 'big_ref_s'))}"])
        self.table(["server", "1 KiB document", "big document", "big / small", "goal", "received per check",
                    "curl HEAD small / big"], body)

        sendmove = self.of("sendmove")
        if sendmove:
            self.lines += ["### 4b. A 1 KiB send and a move into a box of N entries (parvane-cli against the curl "
                           f"floor; ms and bytes both ways, medians of {sendmove[0].get('reps', '?')})", "",
                           "The floor is one curl process making the transfers any client must make, on one kept "
                           "connection: for a send the document, its information file, the target box read whole "
                           "and written whole; for a move both boxes read and written. Parvane's name check, lock, "
                           "conditional reads and confirmation are what it adds. Apache is set up as docs/server.md "
                           "recommends with DavLockDB: box files tagged `FileETag MTime Size`; the row "
                           "`apache-digest` (`FileETag Digest` for the box files, the choice without locks, where "
                           "every request that names a box file's tag hashes the whole file) is for the record, "
                           "without a goal.", ""]
            body = []
            for r in sendmove:
                cells = [r["server"], r["entries"], f"{num(r, 'box_bytes') / 1024:.0f} KiB"]
                for op in ("send", "move"):
                    t = ratio(num(r, f"{op}_s"), num(r, f"{op}_floor_s"))
                    b = ratio(num(r, f"{op}_bytes"), num(r, f"{op}_floor_bytes"))
                    cells += [f"{ms(num(r, f'{op}_s'))} / {ms(num(r, f'{op}_floor_s'))}", f"{t:.2f}"]
                    goal_row = r["entries"] == "100000" and r["server"] != "apache-digest"
                    if goal_row:
                        cells.append(self.goal("4b", f"{op} into {r['entries']} entries, {r['server']}, time",
                                               f"{t:.2f}", "≤ 2", t <= 2))
                    else:
                        cells.append("")
                    cells += [f"{num(r, f'{op}_bytes') / 1024:.1f} / {num(r, f'{op}_floor_bytes') / 1024:.1f} KiB",
                              f"{b:.2f}"]
                    if goal_row:
                        cells.append(self.goal("4b", f"{op} into {r['entries']} entries, {r['server']}, bytes",
                                               f"{b:.2f}", "≤ 1.2", b <= 1.2))
                    else:
                        cells.append("")
                body.append(cells)
            self.table(["server", "entries", "box file", "send ms: cli / floor", "ratio", "goal ≤ 2 (100k)",
                        "bytes: cli / floor", "ratio", "goal ≤ 1.2 (100k)", "move ms: cli / floor", "ratio",
                        "goal ≤ 2 (100k)", "bytes: cli / floor", "ratio", "goal ≤ 1.2 (100k)"], body)

        idle_rows = self.of("idle")
        entries = idle_rows[0].get("entries", "?") if idle_rows else "?"
        self.lines += [f"### 5. Idle desktop client ({entries} documents in the box, 5 s refresh, unchanged box; "
                       "measured once the first screenful of details is read)", ""]
        body = []
        for r in idle_rows:
            share = 100 * num(r, "cpu_s") / num(r, "seconds")
            other = int(num(r, "other_requests")) if not math.isnan(num(r, "other_requests")) else -1
            body.append([r["server"], r["seconds"], f"{num(r, 'cpu_s') * 1000:.1f} ms", f"{share:.3f} %",
                         self.goal("5", f"idle CPU, {entries} documents, {r['server']}", f"{share:.3f} %",
                                   "< 0.05 %", share < 0.05),
                         f"{r['polls']} ({r['not_modified']} × 304)",
                         f"{r.get('first_requests', '?')}",
                         f"{other}",
                         self.goal("5", f"idle requests besides the polls, {entries} documents, {r['server']}",
                                   f"{other}", "0", other == 0 and num(r, "polls") > 0),
                         f"{num(r, 'rss_kib') / 1024:.1f} MiB"])
        self.table(["server", "seconds", "CPU", "of one core", "goal < 0.05 %", "box reads",
                    "requests before (start, first details)", "other requests while idle", "goal 0", "RSS"], body)

        idle = self.of("details-idle")
        if idle:
            self.lines += ["### 5b. Document details (the real window; idle polls every 100 ms, then 100 documents "
                           "arriving at once)", ""]
            body = []
            for r in idle:
                added = next((a for a in self.of("details-added") if a["server"] == r["server"]), {})
                fIdle = r["detail_requests"] == "0"
                fAdded = added.get("requests_before_shown") == "0" and int(added.get("requests", "999")) <= 24
                body.append([r["server"], f"{r['polls']} polls: {r['detail_requests']} requests besides the 304s, "
                             f"{r['up_bytes_per_poll']} B up / {r['down_bytes_per_poll']} B down a poll",
                             self.goal("5b", f"idle poll with details, {r['server']}", r["detail_requests"],
                                       "0 more requests", fIdle),
                             f"{added.get('listed', '?')} listed in {added.get('shown_ms', '?')} ms, "
                             f"{added.get('requests_before_shown', '?')} requests before",
                             f"{added.get('requests', '?')} for {added.get('added', '?')} documents "
                             f"({added.get('detail_down_bytes', '?')} B down), all read after "
                             f"{added.get('all_read_s', '?')} s",
                             self.goal("5b", f"details of 100 new, {r['server']}", added.get("requests", "?"),
                                       "≤ 24 (two for each row in view), after the list", fAdded)])
            self.table(["server", "idle", "goal", "100 new: the list", "100 new: details", "goal"], body)

        window = self.of("window")
        if window:
            self.lines += ["### 5c. A changed refresh in the real window, everything included (ms, medians of "
                           f"{window[0].get('reps', '?')})", "",
                           "The window's tick, the lists, the view's layout and painting and the details the view "
                           "then shows (CPU of the whole process until nothing waits), and from the tick to the "
                           "list's pixels (wall), against the minimal list client (`bench/MinimalListClient.cpp`: "
                           "libcurl GET with the last tag, pugixml, a plain list model rebuilt, an icon-mode "
                           "QListView) refreshing the same file beside it. 1 % of the names changed each time.", ""]
            body = []
            for r in window:
                cpu = ratio(num(r, "cpu_s"), num(r, "ref_cpu_s"))
                pix = ratio(num(r, "pixels_s"), num(r, "ref_pixels_s"))
                body.append([r["server"], r["entries"], ms(num(r, "cpu_s")), ms(num(r, "ref_cpu_s")), f"{cpu:.2f}",
                             self.goal("5c", f"changed refresh in the window, CPU, {r['entries']} documents, "
                                       f"{r['server']}", f"{cpu:.2f}", "≤ 1.5", cpu <= 1.5),
                             ms(num(r, "pixels_s")), ms(num(r, "ref_pixels_s")), f"{pix:.2f}",
                             self.goal("5c", f"poll to pixels, {r['entries']} documents, {r['server']}",
                                       f"{pix:.2f}", "≤ 1.5", pix <= 1.5),
                             r.get("detail_requests", "?")])
            self.table(["server", "documents", "CPU", "minimal client CPU", "ratio", "goal ≤ 1.5", "poll → pixels",
                        "minimal client", "ratio", "goal ≤ 1.5", "detail requests (all refreshes)"], body)

        if self.of("startup"):
            self.lines += ["### 6. Start-up to the first refresh shown (ms, medians of 11, the programs started in turn)",
                           ""]
        # Without a session bus (the display alone, as xvfb-run gives it),
        # then on a session bus of its own, as on a desktop.
        for session, title in (("", None), ("bus", "On a session bus of its own (`dbus-run-session`), as a desktop has one:")):
            rows = [r for r in self.of("startup") if r.get("session", "") == session]
            if not rows:
                continue
            if title:
                self.lines += [title, ""]
            minimal = next((r for r in rows if r.get("program") == "minimal-qt"), None)
            # The same window with one label: what any window with children
            # pays before its map; the start-up pieces were judged against it.
            child = next((r for r in rows if r.get("program") == "minimal-qt-child"), None)
            body = []
            for r in rows:
                if r is minimal or r is child:
                    continue
                x = ratio(num(r, "median_s"), num(minimal, "median_s")) if minimal else float("nan")
                y = ratio(num(r, "median_s"), num(child, "median_s")) if child else float("nan")
                # The goal is against the window with one label (what any
                # window with children pays for its fonts before its map),
                # on the run's own display; the bare window and the bus are
                # shown beside it.
                child_cell = (self.goal("6", f"start-up against the one-label window, {r.get('program')}",
                                        f"{y:.2f}", "≤ 1.5", y <= 1.5)
                              if not session else "(shown, not a goal)")
                body.append([r.get("program", "?").replace("parvane-", ""), ms(num(r, "median_s")),
                             ms(num(minimal, "median_s")) if minimal else "?",
                             f"{x:.2f}",
                             f"{ms(num(r, 'min_s'))}–{ms(num(r, 'max_s'))}",
                             ms(num(child, "median_s")) if child else "?", f"{y:.2f}", child_cell])
            self.table(["server", "\"Parvane - alice\" shown", "bare Qt window shown", "ratio to it",
                        "range", "the same with one label", "ratio to it", "goal ≤ 1.5"], body)

        large = self.of("startup-large")
        if large:
            self.lines += [f"To the full list of {large[0].get('entries', '?')} documents (the window mapped after "
                           "the first refresh; the minimal list client after its first fill):", ""]
            body = []
            for server in sorted({r["server"] for r in large}):
                rows = [r for r in large if r["server"] == server]
                minimal = next((r for r in rows if r.get("program") == "minimal-list"), None)
                parvane = next((r for r in rows if r.get("program") == "parvane"), None)
                if not minimal or not parvane:
                    continue
                x = ratio(num(parvane, "median_s"), num(minimal, "median_s"))
                body.append([server, ms(num(parvane, "median_s")), ms(num(minimal, "median_s")), f"{x:.2f}",
                             self.goal("6", f"start-up to the full list, {parvane.get('entries')} documents, "
                                       f"{server}", f"{x:.2f}", "≤ 1.3", x <= 1.3),
                             f"{ms(num(parvane, 'min_s'))}–{ms(num(parvane, 'max_s'))}",
                             f"{ms(num(minimal, 'min_s'))}–{ms(num(minimal, 'max_s'))}"])
            self.table(["server", "\"Parvane - large\" shown", "minimal list client shown", "ratio", "goal ≤ 1.3",
                        "range", "minimal range"], body)

        self.lines += ["### 7. Server load of N polling clients (5 s period, 100-entry boxes, the clients shared "
                       "among processes polling at once)", ""]
        body = []
        for r in self.of("pollers"):
            relay = r.get("relay", "yes") == "yes"
            cpu_per_poll = ratio(num(r, "server_cpu_s"), num(r, "requests"))
            body.append([r["server"], r["pollers"], r.get("processes", "1"), r["mode"], r["req_per_s"],
                         f"{num(r, 'down_bytes_per_s') / 1024:.1f}" if relay else "–",
                         f"{num(r, 'up_bytes_per_s') / 1024:.1f}" if relay else "–",
                         f"{r['status_200']} / {r['status_304']} / {r['status_other']}"
                         + (f" ({r['skipped']} not made)" if r.get("skipped", "0") != "0" else ""),
                         r["new_connections"] if relay else "–",
                         f"{cpu_per_poll * 1000:.3f}" if not math.isnan(cpu_per_poll) else "–",
                         ms(num(r, "latency_median_s")), ms(num(r, "latency_p99_s")), r["max_late_s"]])
        self.table(["server", "N", "processes", "box files", "requests/s", "KiB/s to clients", "KiB/s from clients",
                    "200 / 304 / other", "connections opened", "server CPU ms per poll", "poll median ms", "p99 ms",
                    "max late s"], body)

        def on_time(r):
            return (num(r, "max_late_s") < 1.0 and num(r, "req_per_s") >= 0.99 * num(r, "pollers") / 5.0
                    and r.get("status_other") == "0" and r.get("skipped", "0") == "0")
        for r in self.of("pollers"):
            if r["server"] == "apache" and r["pollers"] in ("1000", "20000"):
                self.goal("7", f"{r['pollers']} concurrent pollers, Debian-default Apache, {r['mode']} boxes",
                          f"{r['req_per_s']} requests/s, {r['max_late_s']} s late", "on time (< 1 s late)",
                          on_time(r))
            if r["mode"] == "unchanged" and num(r, "req_per_s") > 0 and r.get("relay", "yes") == "yes":
                wire = (num(r, "down_bytes_per_s") + num(r, "up_bytes_per_s")) / num(r, "req_per_s")
                if r["server"] == "apache" and r["pollers"] == "1000":
                    self.goal("7", "unchanged poll on the wire, Apache", f"{wire:.0f} B", "< 512 B", wire < 512)
        dev = [r for r in self.of("pollers") if r["server"] == "dev" and r["mode"] == "unchanged"]
        if dev:
            kept = [int(r["pollers"]) for r in dev if on_time(r)]
            missed = [int(r["pollers"]) for r in dev if not on_time(r)]
            text = (f"The dev server kept {max(kept):,} clients on time" if kept
                    else "The dev server kept none of the counts tried on time")
            text += f" (late or short from {min(missed):,})." if missed else " (every count tried)."
            self.lines += [text, ""]

        # The projection from what the server's CPU measured per poll.
        apache = sorted((r for r in self.of("pollers") if r["server"] == "apache" and r["mode"] == "unchanged"
                         and not math.isnan(num(r, "server_cpu_s"))), key=lambda r: num(r, "pollers"))
        if apache:
            base = apache[-1]
            per_http = num(base, "server_cpu_s") / num(base, "requests")
            per_tls = {r["mode"]: num(r, "server_cpu_s") / num(r, "requests") for r in self.of("tls")}
            self.lines += [f"What N clients ask of Apache, from the server CPU measured per poll above "
                           f"({per_http * 1000:.3f} ms with {int(num(base, 'pollers')):,} clients; TLS from part 8, "
                           "a connection per poll):", ""]
            body = []
            for n in (1000, 10000, 100000):
                rate = n / 5.0
                cells = [f"{n:,}", f"{rate:,.0f}", f"{rate * per_http:.2f}"]
                for mode in ("parvane-polls", "new-full-handshake"):
                    cells.append(f"{rate * per_tls[mode]:.2f}" if mode in per_tls else "–")
                body.append(cells)
            self.table(["clients", "polls/s", "Apache cores, HTTP", "with TLS, Parvane's polls (resumed)",
                        "with TLS, full handshakes"], body)
        body = []
        for r in self.of("capacity"):
            body.append([r["server"], r["status"], r["concurrency"], r["req_per_s"], r["failed"], r["non2xx"]])
        if body:
            self.lines += ["What one server answers (ab, keep-alive, 10 s or 50,000 requests on one 100-entry box "
                           "file; the 304 runs send If-None-Match):", ""]
            self.table(["server", "answer", "concurrency", "requests/s", "failed", "non-2xx"], body)

        tls = self.of("tls")
        if tls:
            self.lines += ["", "### 8. What a connection per poll costs on TLS (https Apache on loopback, "
                           "self-signed certificate trusted by the client; 2,000 conditional GETs answered 304)", ""]
            body = []
            for r in tls:
                per = num(r, "server_cpu_s") / num(r, "requests")
                mode = {"new-full-handshake": "one per poll, full handshake (ab)",
                        "new-session-resumed": "one per poll, session resumed (curl)",
                        "kept-alive": "kept between polls (ab -k)",
                        "parvane-polls": f"Parvane's own polls, {r.get('pollers', '?')} clients every 1.5 s, "
                                         "a new connection each"}.get(r["mode"], r["mode"])
                resumed = "–"
                if r["mode"] == "parvane-polls":
                    # Each client's first connection is a full handshake; every later one must resume.
                    later = num(r, "log_requests") - num(r, "pollers")
                    share = ratio(num(r, "resumed"), later)
                    resumed = (f"{r.get('resumed')} of {int(later)} after each client's first "
                               f"({r.get('initial')} full)")
                    resumed += " " + self.goal("8", "Parvane's polls resume their TLS session",
                                               f"{share * 100:.1f} %", "≥ 99 %", share >= 0.99)
                rate = num(r, "requests") / num(r, "seconds")
                body.append([mode, r["requests"], r["concurrency"], f"{rate:.0f}",
                             f"{per * 1000:.2f}", f"{200 * per:.2f}", resumed])
            self.table(["connections", "requests", "clients at once", "requests/s", "server CPU ms per poll",
                        "server cores for 1,000 pollers (200 polls/s)", "sessions resumed"], body)
            self.lines.append("")

        self.lines += ["### Goals", ""]
        missed = [g for g in self.goals if not g[4]]
        self.lines.append(f"{len(self.goals) - len(missed)} of {len(self.goals)} goals met.")
        self.lines.append("")
        if missed:
            self.table(["figure", "what", "measured", "goal"], [g[:4] for g in missed])
        return self

    def text(self):
        return "\n".join(self.lines) + "\n"


def svg_plot(rows):
    """Refresh time against entries, log-log: Parvane changed, reference, per server."""
    series = {}
    for r in rows:
        if r.get("bench") != "refresh":
            continue
        n = num(r, "entries")
        series.setdefault(f"RefreshBox, {r['server']}", []).append((n, num(r, "changed_s") * 1000))
        series.setdefault(f"curl + pugixml, {r['server']}", []).append((n, num(r, "ref_changed_s") * 1000))
    if not series:
        return None
    w, h, left, right, top, bottom = 560, 340, 60, 190, 20, 45
    xs = [p[0] for s in series.values() for p in s]
    ys = [p[1] for s in series.values() for p in s if p[1] > 0]
    x0, x1 = math.floor(math.log10(min(xs))), math.ceil(math.log10(max(xs)))
    y0, y1 = math.floor(math.log10(min(ys))), math.ceil(math.log10(max(ys)))
    x1 = max(x1, x0 + 1)
    y1 = max(y1, y0 + 1)

    def px(x):
        return left + (math.log10(x) - x0) / (x1 - x0) * (w - left - right)

    def py(y):
        return h - bottom - (math.log10(y) - y0) / (y1 - y0) * (h - top - bottom)

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" font-family="sans-serif" font-size="11">',
           f'<rect width="{w}" height="{h}" fill="white"/>']
    for e in range(x0, x1 + 1):
        x = px(10 ** e)
        out.append(f'<line x1="{x:.1f}" y1="{top}" x2="{x:.1f}" y2="{h - bottom}" stroke="#ddd"/>')
        out.append(f'<text x="{x:.1f}" y="{h - bottom + 15}" text-anchor="middle">{10 ** e:,}</text>')
    for e in range(y0, y1 + 1):
        y = py(10 ** e)
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{w - right}" y2="{y:.1f}" stroke="#ddd"/>')
        out.append(f'<text x="{left - 6}" y="{y + 4:.1f}" text-anchor="end">{10 ** e:g}</text>')
    out.append(f'<text x="{(left + w - right) / 2}" y="{h - 8}" text-anchor="middle">entries in the box file</text>')
    out.append(f'<text x="14" y="{(top + h - bottom) / 2}" text-anchor="middle" '
               f'transform="rotate(-90 14 {(top + h - bottom) / 2})">ms per changed refresh</text>')
    colours = ["#1f5fbf", "#1f5fbf", "#c0392b", "#c0392b"]
    for i, (name, points) in enumerate(sorted(series.items(), key=lambda s: (s[0].split(", ")[1], s[0]))):
        colour = colours[i % 4]
        dash = ' stroke-dasharray="5,4"' if name.startswith("curl") else ""
        pts = " ".join(f"{px(x):.1f},{py(y):.1f}" for x, y in sorted(points) if y > 0)
        out.append(f'<polyline points="{pts}" fill="none" stroke="{colour}" stroke-width="2"{dash}/>')
        ly = top + 14 + 18 * i
        out.append(f'<line x1="{w - right + 10}" y1="{ly - 4}" x2="{w - right + 34}" y2="{ly - 4}" '
                   f'stroke="{colour}" stroke-width="2"{dash}/>')
        out.append(f'<text x="{w - right + 40}" y="{ly}">{name}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def write_markdown(path, measured):
    try:
        with open(path, encoding="utf-8") as f:
            old = f.read()
    except FileNotFoundError:
        old = "# Performance\n\n" + BEGIN + "\n" + END + "\n"
    if BEGIN in old and END in old:
        head, _, rest = old.partition(BEGIN)
        _, _, tail = rest.partition(END)
    else:
        head, tail = old.rstrip() + "\n\n", "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(head + BEGIN + "\n\n" + measured + "\n" + END + tail)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("--markdown")
    parser.add_argument("--svg")
    args = parser.parse_args()
    rows = read_results(args.results)
    report = Report(rows).build()
    sys.stdout.write(report.text())
    if args.svg:
        plot = svg_plot(rows)
        if plot:
            with open(args.svg, "w", encoding="utf-8") as f:
                f.write(plot)
    if args.markdown:
        write_markdown(args.markdown, report.text())


if __name__ == "__main__":
    main()
