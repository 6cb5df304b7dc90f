"""The batch command, python3 -m zantro: folders of images compressed into .zan files and
back, on one core, all cores or a dask.distributed cluster. Needs Pillow; a cluster needs
distributed (the package's extras)."""
