"""A Dask worker plugin for the batch tests: a worker that reaches the
named input dies at once, as one whose conversion crashes would."""

import os


class PoisonFile:
    name = "poison-file"

    def __init__(self, leaf):
        self.leaf = leaf

    def setup(self, worker):
        import qlx._qlx

        real = qlx._qlx.convert_file
        leaf = self.leaf

        def convert_file(target, source, output):
            if os.path.basename(source) == leaf:
                os._exit(1)
            return real(target, source, output)

        qlx._qlx.convert_file = convert_file

    def teardown(self, worker):
        pass
