"""``python -m tarn``: the command line."""

import sys

from tarn.cli import main

sys.exit(main())
