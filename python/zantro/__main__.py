"""python3 -m zantro: the batch command (see zantro.batch.cli)."""

import sys

if __name__ == "__main__":
    from zantro.batch.cli import main

    sys.exit(main())
