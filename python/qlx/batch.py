"""qlx.batch: whole archives of pictures converted on a Dask cluster.

    python3 -m qlx.batch SRC... --to png|pam|qlx --out DIR
                         [--scheduler ADDRESS] [--workers N] [--retry-failed]

Each SRC is a file or a folder (walked recursively).  QLX pictures become
PNG (``--to png``) or PAM (``--to pam``) files; PNG and netpbm pictures
become QLX files (``--to qlx``).  The outputs keep the inputs' relative
layout under DIR, each named as the programs name it (the input's name cut
at its first dot, then the new extension), and hold the same bytes that
qlx2png, qlxtopam, png2qlx and pamtoqlx write: the workers run those
programs' own conversions.

Without ``--scheduler`` the files are converted by a local cluster of N
worker processes (``--workers``, default one a core) listening on the
loopback address; with ``--scheduler tcp://HOST:8786`` by an existing
cluster whose workers have this package installed and see the same file
system.  The work goes out as tasks of a few files each, naming the files
only: each worker reads its inputs and writes its outputs itself.  A worker
that dies has its files converted again by another.

Each output is complete or absent.  The manifest DIR/qlx-batch.jsonl
records every file as one JSON line (input, output, status, message), so a
run stopped at any point is finished by running it again: files converted
earlier (their input unchanged and their output still there) are skipped,
and so are files that failed earlier from an unchanged input, unless
``--retry-failed``.  A file that cannot be converted is reported and the
rest go on.  Exit status 0 when every file is converted, 1 when any failed
(or the command line is wrong), 128 + signal when interrupted.

The same run from Python: ``qlx.batch.run(sources, to="png", out=DIR)``.
"""

from __future__ import annotations

import argparse
import dataclasses
import importlib
import json
import logging
import math
import os
import signal
import sys
import time
from typing import Any, Callable, Dict, Iterator, List, Optional, Sequence, Tuple

from . import _qlx

__all__ = ["run", "main", "BatchResult", "FileResult", "MANIFEST_NAME"]

MANIFEST_NAME = "qlx-batch.jsonl"

# Outputs' extensions, and what a folder walk takes as input for each target.
_EXTENSIONS = {"png": ".png", "pam": ".pam", "qlx": ".qlx"}
_QLX_NAMES = (".qlx", ".rvn", ".jwb", ".kdl", ".win")
_FOLDER_INPUTS = {
    "png": _QLX_NAMES,
    "pam": _QLX_NAMES,
    "qlx": (".png", ".pbm", ".pgm", ".ppm", ".pnm", ".pam"),
}

# A task takes files until it holds this many bytes of input or this many
# files, and never more than an even share of the run for each worker.
_TASK_BYTES = 8 << 20
_TASK_FILES = 16
_TASKS_PER_WORKER = 8
# How often a file whose task lost its workers is run alone before it
# counts as the one that kills them.
_SINGLE_FILE_TRIES = 3


@dataclasses.dataclass
class FileResult:
    """What became of one input file."""

    input: str
    output: str  # relative to DIR
    status: str  # "converted", "failed", "done" (converted earlier), "failed-earlier"
    # the lines printed for the file after "qlx.batch: " ("NAME: what"), one a
    # line: the program's messages, worded and escaped as the program prints
    # them, or the batch's own
    message: str = ""


@dataclasses.dataclass
class BatchResult:
    """A run's outcome: counts, the failed files with their messages, time taken."""

    converted: int = 0
    already_done: int = 0
    failed: List[FileResult] = dataclasses.field(default_factory=list)
    seconds: float = 0.0

    @property
    def ok(self) -> bool:
        """Whether every file is converted (in this run or an earlier one)."""
        return not self.failed


@dataclasses.dataclass
class _Job:
    index: int
    input: str  # absolute
    output: str  # absolute
    relative: str  # the output relative to DIR, the manifest's key
    size: int
    mtime_ns: int


class _Interrupted(Exception):
    def __init__(self, signum: int) -> None:
        super().__init__(signum)
        self.signum = signum


# ---------------------------------------------------------------- the inputs


def _walk(source: str, to: str, out_dir: str) -> Iterator[Tuple[str, str]]:
    """(input path, its path relative to the source) for every input of source."""
    if not os.path.isdir(source):
        yield source, os.path.basename(source)
        return
    wanted = _FOLDER_INPUTS[to]
    out_real = os.path.realpath(out_dir)
    for folder, subfolders, files in os.walk(source):
        subfolders[:] = sorted(d for d in subfolders if os.path.realpath(os.path.join(folder, d)) != out_real)
        for name in sorted(files):
            if name.lower().endswith(wanted):
                path = os.path.join(folder, name)
                yield path, os.path.relpath(path, source)


def _jobs(sources: Sequence[str], to: str, out_dir: str) -> Tuple[List[_Job], List[FileResult]]:
    """The jobs of a run, and the inputs refused before any conversion."""
    jobs: List[_Job] = []
    refused: List[FileResult] = []
    made_from: Dict[str, str] = {}
    for source in sources:
        if not os.path.exists(source):
            refused.append(FileResult(source, "", "failed", f"{_shown(source)}: {os.strerror(2)}"))
            continue
        for path, relative in _walk(source, to, out_dir):
            folder, leaf = os.path.split(relative)
            out_relative = os.path.join(folder, _qlx.picture_base_name(leaf) + _EXTENSIONS[to])
            absolute = os.path.abspath(path)
            earlier = made_from.get(out_relative)
            if earlier is not None:
                refused.append(
                    FileResult(
                        path,
                        out_relative,
                        "failed",
                        f"{_shown(path)}: its output {_shown(out_relative)} is made from {_shown(earlier)} in this run",
                    )
                )
                continue
            made_from[out_relative] = path
            try:
                st = os.stat(absolute)
                size, mtime = st.st_size, st.st_mtime_ns
            except OSError as error:
                refused.append(FileResult(path, out_relative, "failed", f"{_shown(path)}: {error.strerror or error}"))
                continue
            output = os.path.join(os.path.abspath(out_dir), out_relative)
            jobs.append(_Job(len(jobs), absolute, output, out_relative, size, mtime))
    return jobs, refused


# -------------------------------------------------------------- the manifest


def _read_manifest(path: str) -> Dict[str, Dict[str, Any]]:
    """The last record of each output; lines cut short by a stopped run are passed over."""
    records: Dict[str, Dict[str, Any]] = {}
    try:
        with open(path, "r", encoding="utf-8", errors="surrogateescape") as f:
            for line in f:
                try:
                    record = json.loads(line)
                except ValueError:
                    continue
                if isinstance(record, dict) and isinstance(record.get("output"), str):
                    records[record["output"]] = record
    except FileNotFoundError:
        pass
    return records


def _earlier_outcome(job: _Job, records: Dict[str, Dict[str, Any]]) -> Optional[Dict[str, Any]]:
    """The manifest's record of job when it still holds: same input, unchanged."""
    record = records.get(job.relative)
    if record is None or record.get("input") != job.input:
        return None
    if record.get("input_size") != job.size or record.get("input_mtime_ns") != job.mtime_ns:
        return None
    if record.get("status") == "converted" and not os.path.isfile(job.output):
        return None
    return record


class _Manifest:
    """The manifest, one line appended and flushed for each file as its result comes in."""

    def __init__(self, path: str) -> None:
        self._file = open(path, "a", encoding="utf-8", errors="surrogateescape")

    def add(self, job: Optional[_Job], result: FileResult) -> None:
        record: Dict[str, Any] = {"input": job.input if job else result.input, "output": result.output}
        record["status"] = result.status
        record["message"] = result.message
        if job is not None:
            record["input_size"] = job.size
            record["input_mtime_ns"] = job.mtime_ns
        self._file.write(json.dumps(record, ensure_ascii=True) + "\n")
        self._file.flush()

    def close(self) -> None:
        self._file.close()


# ------------------------------------------------------------- the workers


def convert_files(to: str, files: Sequence[Tuple[int, str, str]]) -> List[Tuple[int, bool, str]]:
    """A task: each (index, input, output) converted on this worker; (index, converted, message)."""
    results = []
    for index, source, target in files:
        try:
            os.makedirs(os.path.dirname(target), exist_ok=True)
        except OSError as error:
            results.append((index, False, f"{_shown(target)}: cannot make its folder: {error.strerror or error}"))
            continue
        converted, message = _qlx.convert_file(to, source, target)
        results.append((index, converted, message))
    return results


def _tasks(jobs: Sequence[_Job], workers: int) -> List[List[_Job]]:
    """The jobs in tasks of a few small files (a big file alone)."""
    share = max(1, math.ceil(len(jobs) / max(1, workers * _TASKS_PER_WORKER)))
    most = min(_TASK_FILES, share)
    tasks: List[List[_Job]] = []
    current: List[_Job] = []
    size = 0
    for job in jobs:
        if current and (len(current) >= most or size + job.size > _TASK_BYTES):
            tasks.append(current)
            current, size = [], 0
        current.append(job)
        size += job.size
    if current:
        tasks.append(current)
    return tasks


def _remove_leftovers(jobs: Sequence[_Job]) -> None:
    """Removes the temporary files a killed worker left beside its outputs (.NAME.XXXXXX)."""
    by_folder: Dict[str, set] = {}
    for job in jobs:
        folder, leaf = os.path.split(job.output)
        by_folder.setdefault(folder, set()).add(leaf)
    for folder, leaves in by_folder.items():
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        for name in names:
            if name.startswith(".") and len(name) > 8 and name[-7] == "." and name[1:-7] in leaves:
                try:
                    os.unlink(os.path.join(folder, name))
                except OSError:
                    pass


# ------------------------------------------------------------ the console


def _shown(name: str) -> str:
    return _qlx.shown_name(os.fsencode(name))


class _Progress:
    """The progress line on a terminal: files done of all, failed, files a second."""

    def __init__(self, total: int, stream: Any, enabled: bool) -> None:
        self.total = total
        self.stream = stream
        self.enabled = enabled
        self.done = 0
        self.failed = 0
        self.start = time.monotonic()
        self._shown_at = 0.0

    def count(self, failed: bool) -> None:
        self.done += 1
        self.failed += failed
        now = time.monotonic()
        if self.enabled and (now - self._shown_at >= 0.1 or self.done == self.total):
            self._shown_at = now
            self._draw(now)

    def _draw(self, now: float) -> None:
        rate = self.done / max(now - self.start, 1e-6)
        width = 30
        filled = width * self.done // max(self.total, 1)
        bar = "#" * filled + "." * (width - filled)
        self.stream.write(
            f"\r[{bar}] {self.done}/{self.total} files, {self.failed} failed, {rate:.1f} files/s\x1b[K"
        )
        self.stream.flush()

    def message(self, text: str) -> None:
        """A line of its own above the progress line."""
        if self.enabled:
            self.stream.write("\r\x1b[K")
        self.stream.write(text + "\n")
        if self.enabled and self.done:
            self._draw(time.monotonic())
        self.stream.flush()

    def finish(self) -> None:
        if self.enabled:
            self.stream.write("\r\x1b[K")
            self.stream.flush()


# ---------------------------------------------------------------- the run


def _local_cluster(workers: int) -> Any:
    from distributed import LocalCluster

    return LocalCluster(
        n_workers=workers,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address="127.0.0.1:0",
        silence_logs=logging.ERROR,
    )


def run(
    sources: Sequence[str],
    to: str,
    out: str,
    *,
    scheduler: Optional[str] = None,
    workers: Optional[int] = None,
    client: Any = None,
    retry_failed: bool = False,
    progress: Optional[bool] = None,
    on_file: Optional[Callable[[FileResult], None]] = None,
    messages: Any = None,
) -> BatchResult:
    """Converts every picture of sources into folder out; see the module's text.

    to is "png", "pam" or "qlx".  The cluster is client (a distributed.Client)
    when given, else the scheduler at address scheduler, else a local
    cluster of workers processes (default: one a core) on 127.0.0.1, made
    for this run and closed after it.  progress: draw the progress line
    (default: when messages, sys.stderr by default, is a terminal).
    on_file is called with each file's result as it comes in.  Returns the
    counts and the failed files; raises ValueError for a wrong target.

    The local cluster's workers are new processes that import the calling
    script again: call run from a script under ``if __name__ ==
    "__main__":``, as with multiprocessing.
    """
    if to not in _EXTENSIONS:
        raise ValueError(f"the target is png, pam or qlx, not {to!r}")
    if workers is not None and workers < 1:
        raise ValueError("the number of workers is at least 1")
    stream = messages if messages is not None else sys.stderr
    started = time.monotonic()
    os.makedirs(out, exist_ok=True)
    manifest_path = os.path.join(out, MANIFEST_NAME)
    records = _read_manifest(manifest_path)
    jobs, refused = _jobs(sources, to, out)

    result = BatchResult()
    pending: List[_Job] = []
    earlier: List[Tuple[_Job, FileResult]] = []
    for job in jobs:
        record = _earlier_outcome(job, records)
        if record is not None and (record["status"] == "converted" or not retry_failed):
            status = "done" if record["status"] == "converted" else "failed-earlier"
            earlier.append((job, FileResult(job.input, job.relative, status, str(record.get("message", "")))))
        else:
            pending.append(job)

    show = progress if progress is not None else bool(getattr(stream, "isatty", lambda: False)())
    bar = _Progress(len(jobs) + len(refused), stream, show)
    manifest = _Manifest(manifest_path)

    def settle(job: Optional[_Job], file_result: FileResult, record: bool = True) -> None:
        if record:
            manifest.add(job, file_result)
        if file_result.status == "converted":
            result.converted += 1
        elif file_result.status == "done":
            result.already_done += 1
        else:
            result.failed.append(file_result)
            text = file_result.message.replace("\n", "\nqlx.batch: ")
            bar.message(f"qlx.batch: {text}" + (" (in an earlier run)" if file_result.status ==
                                                           "failed-earlier" else ""))
        bar.count(file_result.status in ("failed", "failed-earlier"))
        if on_file is not None:
            on_file(file_result)

    own_cluster = None
    own_client = None
    try:
        for file_result in refused:
            settle(None, file_result)
        for job, file_result in earlier:
            settle(job, file_result, record=False)
        if pending:
            _remove_leftovers(pending)
            from distributed import Client, as_completed

            if client is None:
                if scheduler:
                    own_client = Client(scheduler)
                else:
                    own_cluster = _local_cluster(workers or os.cpu_count() or 1)
                    own_client = Client(own_cluster)
                client = own_client
            worker_count = max(1, len(client.scheduler_info().get("workers", {})))
            tasks = _tasks(pending, worker_count)
            # by its module's name, also when this module runs as __main__
            task_function = importlib.import_module("qlx.batch").convert_files
            file_lists = [[(job.index, job.input, job.output) for job in task] for task in tasks]
            # one message to the scheduler for all tasks
            submitted = client.map(task_function, [to] * len(tasks), file_lists, pure=False)
            futures = dict(zip(submitted, tasks))
            by_index = {job.index: job for job in pending}
            tries = {job.index: 0 for job in pending}  # submissions of each file alone
            finished = as_completed(list(futures))
            for future in finished:
                task = futures.pop(future)
                try:
                    outcomes = future.result()
                except Exception as error:  # the task failed: its workers died (a file that kills them?)
                    # Each file alone, so that only the one at fault fails; a
                    # file alone is tried again a few times, since a worker
                    # that another file killed takes the tasks it held with it.
                    retry = task if len(task) > 1 else [j for j in task if tries[j.index] < _SINGLE_FILE_TRIES]
                    for job in retry:
                        tries[job.index] += 1
                        single = client.submit(task_function, to, [(job.index, job.input, job.output)],
                                               pure=False)
                        futures[single] = [job]
                        finished.add(single)
                    if retry:
                        continue
                    why = f"not converted: {type(error).__name__}: {error}"
                    outcomes = [(job.index, False, f"{_shown(job.input)}: {why}") for job in task]
                for index, converted, message in outcomes:
                    job = by_index[index]
                    settle(job, FileResult(job.input, job.relative, "converted" if converted else "failed", message))
    finally:
        manifest.close()
        bar.finish()
        if own_client is not None:
            own_client.close()
        if own_cluster is not None:
            own_cluster.close()
    _remove_leftovers(jobs)  # every worker has stopped writing
    result.seconds = time.monotonic() - started
    return result


def _summary(result: BatchResult) -> str:
    rate = result.converted / result.seconds if result.seconds > 0 else 0.0
    earlier = sum(1 for f in result.failed if f.status == "failed-earlier")
    failed = f"{len(result.failed)} failed" + (f" ({earlier} in an earlier run)" if earlier else "")
    return (
        f"qlx.batch: {result.converted} converted, {result.already_done} already done, {failed}"
        f" in {result.seconds:.1f} s ({rate:.1f} files/s)"
    )


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> None:  # a wrong command line: status 1, as the programs
        self.print_usage(sys.stderr)
        sys.stderr.write(f"qlx.batch: {message}\n")
        sys.exit(1)


def _raise_interrupted(signum: int, _frame: Any) -> None:
    raise _Interrupted(signum)


def main(argv: Optional[Sequence[str]] = None) -> int:
    """The command line; returns the exit status."""
    parser = _Parser(
        prog="python3 -m qlx.batch",
        description="Converts whole archives of pictures on a Dask cluster, each output the bytes of the"
        " program that converts it (qlx2png, qlxtopam, png2qlx, pamtoqlx).",
        epilog=f"Outputs keep the inputs' layout under DIR; DIR/{MANIFEST_NAME} records each file, and a rerun"
        " skips what is done. Exit status 0 when every file is converted, 1 when any failed, 128 + signal when"
        " interrupted. help(qlx.batch) in Python tells more.",
    )
    parser.add_argument("sources", nargs="+", metavar="SRC", help="a file, or a folder walked recursively")
    parser.add_argument("--to", required=True, choices=sorted(_EXTENSIONS), help="the outputs' format")
    parser.add_argument("--out", required=True, metavar="DIR", help="the folder of the outputs and the manifest")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="an existing cluster's scheduler, tcp://HOST:8786")
    parser.add_argument("--workers", type=int, metavar="N", help="the local cluster's worker processes (one a core)")
    parser.add_argument("--retry-failed", action="store_true", help="convert again files that failed earlier")
    args = parser.parse_args(argv)
    if args.scheduler and args.workers is not None:
        parser.error("--workers is for the local cluster, not with --scheduler")
    if args.workers is not None and args.workers < 1:
        parser.error("--workers needs a number of at least 1")
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, _raise_interrupted)
    try:
        result = run(
            args.sources,
            args.to,
            args.out,
            scheduler=args.scheduler,
            workers=args.workers,
            retry_failed=args.retry_failed,
        )
    except KeyboardInterrupt:
        sys.stderr.write("qlx.batch: interrupted; running it again finishes the work\n")
        return 128 + signal.SIGINT
    except _Interrupted as stop:
        sys.stderr.write("qlx.batch: interrupted; running it again finishes the work\n")
        return 128 + stop.signum
    except OSError as error:
        sys.stderr.write(f"qlx.batch: {_shown(error.filename or args.out)}: {error.strerror or error}\n")
        return 1
    print(_summary(result))
    return 0 if result.ok else 1


if __name__ == "__main__":
    sys.exit(main())
