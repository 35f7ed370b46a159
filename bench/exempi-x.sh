#!/bin/sh
# `exempi -x <document>`, called as the cost sweep calls Glyphrake (the second argument, a report's path,
# is not used): GLYPHRAKE=bench/exempi-x.sh bash bench/sweep.sh rank measures the reference tool on the
# same inputs.
exec exempi -x "$1" >/dev/null 2>&1
