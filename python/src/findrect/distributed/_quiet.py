# SPDX-License-Identifier: Apache-2.0
"""A quiet end for the LocalCluster a run starts: no heartbeat tracebacks from workers that are closing."""

from __future__ import annotations

import logging
from typing import Any

# What a worker logs, with a traceback, when the heartbeat it sent just
# before it was told to close finds the connection gone, or the scheduler
# already done with it: the ordinary end of a run, not a failure.
_CLOSING_NOISE = ("Failed to communicate with scheduler during heartbeat",
                  "Scheduler was unaware of this worker")


class _ClosingNoise(logging.Filter):
    def __init__(self, worker: Any) -> None:
        super().__init__()
        self.worker = worker

    def filter(self, record: logging.LogRecord) -> bool:
        from distributed.core import Status

        if self.worker.status in (Status.running, Status.paused):
            return True  # a worker at work that loses its scheduler says so
        message = record.getMessage()
        return not any(message.startswith(noise) for noise in _CLOSING_NOISE)


class QuietShutdown:
    """A worker plugin (Dask's WorkerPlugin interface) that drops those messages once its worker closes."""

    name = "findrect-quiet-shutdown"

    def setup(self, worker: Any) -> None:
        self._filter = _ClosingNoise(worker)
        logging.getLogger("distributed.worker").addFilter(self._filter)
