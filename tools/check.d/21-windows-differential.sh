# The Linux build and the Windows build side by side (tools/differential.py):
# the same fixture trees, current-directory runs and AREA.DAT runs go through
# both, in the same directories and with the same drive table (the Wine
# prefix's: C: is its drive_c, Z: is /).  Standard output, the exit status
# and every file left behind (bytes, mode, DOS attributes) must be the same.
set -euo pipefail
stage_started=$(date +%s%3N)
source tools/wine-session.sh

# The real data that the Linux build's tests use.
realdata=$(sed -n 's/^BLURBIT_REALDATA_DIR:PATH=//p' build/CMakeCache.txt 2>/dev/null)
realdata=${realdata:-$top/../shared/realdata}

python3 tools/differential.py --reference build/blurbit --other build-win/blurbit.exe \
  --other-runner wine --realdata "$realdata"
echo "Windows differential stage took $(( ($(date +%s%3N) - stage_started) / 1000 )) s"
