"""python3 -m zantro: the batch command (see zantro._cli)."""

import sys

if __name__ == "__main__":
    from zantro._cli import main

    sys.exit(main())
