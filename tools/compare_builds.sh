#!/usr/bin/env bash
# Compares two builds' programs byte for byte: every program over its main
# options and error paths on generated sample pictures, each case run by
# both builds in a fresh copy of the same input folder; status, standard
# output, standard error and every file left in the folder must agree.
# The wall clock is fixed for both (an LD_PRELOAD shim), so the conversion
# time pamtoqlx stores compares too.  For a restructuring that must not
# change behaviour:
#   git worktree add /tmp/base <commit> && cmake --preset release -S /tmp/base ...
#   tools/compare_builds.sh /tmp/base/build build [WORK_DIR]
# Usage: compare_builds.sh BASE_BUILD NEW_BUILD [WORK_DIR]; exit status 1
# when any case differs (its outputs stay in WORK_DIR/res/{base,new}).
set -uo pipefail
base_build="$(cd "$1" && pwd)"
new_build="$(cd "$2" && pwd)"
work="${3:-/tmp/qlx-compare}"
rm -rf "$work"
mkdir -p "$work/res/base" "$work/res/new"

# The clock shim.
cat > "$work/fixtime.c" <<'SHIM'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>
static const time_t FIXED = 1700000000;
time_t time(time_t* t) { if (t) *t = FIXED; return FIXED; }
int gettimeofday(struct timeval* tv, void* tz) { (void)tz; if (tv) { tv->tv_sec = FIXED; tv->tv_usec = 0; } return 0; }
int clock_gettime(clockid_t id, struct timespec* ts) {
    static int (*real)(clockid_t, struct timespec*);
    if (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE) { ts->tv_sec = FIXED; ts->tv_nsec = 0; return 0; }
    if (!real) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    return real(id, ts);
}
SHIM
cc -shared -fPIC -O2 -o "$work/fixtime.so" "$work/fixtime.c" -ldl || exit 1

# The input folder, made with the base build: the demo samples, the seed
# pictures of every type and depth, 481 to 491-line pictures, broken and
# foreign files, and PNG and netpbm copies.
bb="$base_build"
(
  set -e
  cd "$work"
  mkdir in
  "$bb/tools/qlx_samplegen" --demo samples >/dev/null
  "$bb/tools/qlx_samplegen" --seeds seeds >/dev/null
  cp samples/*.qlx seeds/*.qlx in/
  cd in
  mkdir png pam
  for f in *.qlx; do
    n=${f%.qlx}
    "$bb/bin/qlx2png" -o "png/$n.png" "$f" 2>/dev/null || true
    "$bb/bin/qlxtopam" "$f" > "pam/$n.pam" 2>/dev/null || rm -f "pam/$n.pam"
  done
  "$bb/bin/qlx2png" -stamp -o png/photo24_v2_stamp.png photo24_v2.qlx
  if command -v pamtopnm >/dev/null; then
    pamtopnm < pam/photo24.pam > pam/netpbm.ppm
    ppmtopgm pam/netpbm.ppm > pam/netpbm.pgm
    pgmtopbm pam/netpbm.pgm > pam/netpbm.pbm
    pnmtoplainpnm pam/netpbm.pgm > pam/plain.pgm
  fi
  printf 'P6\n640 480\n255\nabc' > pam/short.ppm
  printf 'hello, this is text\n' > text.qlx
  cp text.qlx png/text.png
  cp text.qlx pam/text.pam
  head -c 10 photo24.qlx > short.qlx
  : > empty.qlx
  head -c 5000 photo24_rle.qlx > cut_rle.qlx
  head -c 3000 png/t2_d24.png > png/cut.png
  for s in "1 8 50 486" "3 8 40 490" "9 8 30 485" "2 16 20 488" "11 8 33 481" "10 24 17 491"; do
    set -- $s
    "$bb/tools/qlx_samplegen" "$1" "$2" "$3" "$4" "tall_$1_$4.qlx" >/dev/null
  done
  mkdir folder.qlx
) || { echo "compare_builds: the input folder could not be made"; exit 1; }

# The cases: a name, a tab, a shell command run in the input folder's copy
# with $B the bin folder.
cat > "$work/cases.txt" <<'CASES'
info_all	for f in *.qlx missing; do echo "== $f"; $B/qlxinfo $f; echo rc=$?; $B/qlxinfo -json $f; echo rc=$?; $B/qlxinfo -stamp $f; echo rc=$?; done
info_multi	$B/qlxinfo; echo rc=$?; $B/qlxinfo -json photo24.qlx grey8_rle.qlx missing.qlx; echo rc=$?; $B/qlxinfo -json; echo rc=$?; $B/qlxinfo -bogus x; echo rc=$?; $B/qlxinfo --help; echo rc=$?; $B/qlxinfo --version; echo rc=$?; $B/qlxinfo photo24 t2_d8_v2 text; echo rc=$?
pack	for f in *.qlx missing; do echo "== $f"; $B/qlxpack $f; echo rc=$?; done
unpack	for f in *.qlx; do echo "== $f"; $B/qlxpack -unpack $f; echo rc=$?; done
pack32	for f in *.qlx; do echo "== $f"; $B/qlxpack -32to24 $f; echo rc=$?; done
packround	for f in *.qlx; do echo "== $f"; $B/qlxpack $f; $B/qlxpack -unpack $f; echo rc=$?; $B/qlxinfo $f | head -30; done
packerr	$B/qlxpack; echo rc=$?; chmod a-w grey8.qlx; $B/qlxpack grey8.qlx; echo rc=$?; $B/qlxpack -x grey8.qlx; echo rc=$?; $B/qlxpack --help; echo rc=$?; $B/qlxpack --version; echo rc=$?; $B/qlxpack photo24 t1_d8; echo rc=$?
edit	for f in *.qlx missing; do echo "== $f"; $B/qlxedit -noprompt $f; echo rc=$?; done
edit_bare	for f in *.qlx; do echo "== $f"; $B/qlxedit -noprompt -nodev -noscan -nocolor -nostamp $f; echo rc=$?; done
edit_old	for f in *.qlx; do echo "== $f"; $B/qlxedit -noprompt -noextend $f; echo rc=$?; done
edit_all	for f in t2_d24_v2.qlx t1_d8.qlx photo24_v2.qlx; do printf 'NEWID\nme\nhello\n\n\n1\n2\n3\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n' | $B/qlxedit -all $f; echo rc=$?; done
edit_prompt	printf 'ID\nAuthor\nComment line\n\n\n\n12\n31\n1999\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n' | $B/qlxedit photo24.qlx; echo rc=$?; $B/qlxedit; echo rc=$?; $B/qlxedit -version; echo rc=$?; $B/qlxedit --help; echo rc=$?; chmod a-w grey8.qlx; $B/qlxedit -noprompt grey8.qlx; echo rc=$?
tiff	for f in *.qlx missing; do echo "== $f"; $B/ZelTiff -o tif_$f $f; echo rc=$?; done
tiff_opts	for o in "-E" "-N" "-b 40 -g 1.8" "-m" "-b -30 -N -E" "-g 0.5"; do for f in photo24 grey8_rle mapped8 photo16 photo32 t9_d8_v2; do echo "== $o $f"; $B/ZelTiff $o -o "t_${o// /}_$f" $f.qlx; echo rc=$?; done; done
tiff_err	$B/ZelTiff; echo rc=$?; $B/ZelTiff -g x photo24.qlx; echo rc=$?; $B/ZelTiff -h; echo rc=$?; $B/ZelTiff --help; echo rc=$?; $B/ZelTiff --version; echo rc=$?; $B/ZelTiff -o /nonexist/dir/x photo24.qlx; echo rc=$?; $B/ZelTiff photo24.qlx; echo rc=$?; $B/ZelTiff -b 999 photo24.qlx; echo rc=$?
ps	for f in *.qlx missing; do echo "== $f"; $B/ZelPs -o ps_$f $f; echo rc=$?; done
ps_opts	for o in "-4 -P -X 4" "-C -E -x 1 -y 1 -X 6" "-e -X 4" "-3" "-N -n -t -d" "-a 1.5 -b 20 -c 2 -r 30 -A 45 -L 80" "-p 1 -Y 3" "-E -C"; do for f in photo24 grey8_rle mapped8_rle photo16 t2_d32_v2; do echo "== $o $f"; $B/ZelPs $o -o "p_${o// /}_$f" $f.qlx; echo rc=$?; done; done; $B/ZelPs -e photo24.qlx | head -c 3000; echo rc=$?
ps_err	$B/ZelPs; echo rc=$?; $B/ZelPs -a x photo24.qlx; echo rc=$?; $B/ZelPs -X 0 photo24.qlx; echo rc=$?; $B/ZelPs --help; echo rc=$?; $B/ZelPs --version; echo rc=$?; $B/ZelPs -o /nonexist/x photo24.qlx | head -c 500; echo rc=$?; $B/ZelPs -X 1000 -Y 1000 photo24.qlx >/dev/null; echo rc=$?
scale	for f in *.qlx missing; do echo "== $f"; $B/scaleqlx $f s_$f 0 0 100 70; echo rc=$?; $B/scaleqlx /c $f sc_$f 10 5 333 222; echo rc=$?; $B/scaleqlx /u $f su_$f 0 0 1000 700; echo rc=$?; done
scale_err	$B/scaleqlx; echo rc=$?; $B/scaleqlx photo24.qlx x.qlx a 0 1 1; echo rc=$?; $B/scaleqlx photo24.qlx x.qlx 0 0 0 10; echo rc=$?; $B/scaleqlx photo24.qlx photo24.qlx 0 0 10 10; echo rc=$?; $B/scaleqlx photo24.qlx /nonexist/x 0 0 10 10; echo rc=$?; printf '12\r\r200\r150\r' | $B/scaleqlx photo24.qlx prompted.qlx; echo rc=$?; printf '\n\n\n\n' | $B/scaleqlx grey8.qlx prompted2.qlx; echo rc=$?; $B/scaleqlx --help; echo rc=$?; $B/scaleqlx --version; echo rc=$?
gif	for f in *.qlx missing; do echo "== $f"; $B/qlx2gif $f g_$f.gif; echo rc=$?; $B/qlx2gif /d $f gd_$f.gif; echo rc=$?; $B/qlx2gif $f gs_$f.gif 800 600; echo rc=$?; done
gif_err	$B/qlx2gif; echo rc=$?; $B/qlx2gif photo24.qlx; echo rc=$?; $B/qlx2gif grey8.qlx /nonexist/x.gif; echo rc=$?; $B/qlx2gif grey8.qlx s.gif 10 10; echo rc=$?; $B/qlx2gif --help; echo rc=$?; $B/qlx2gif --version; echo rc=$?; $B/qlx2gif grey8.qlx grey8.qlx; echo rc=$?
topng	for f in *.qlx missing; do echo "== $f"; $B/qlx2png -o q_$f.png $f; echo rc=$?; $B/qlx2png -stamp -o qs_$f.png $f; echo rc=$?; done; mkdir many; cp t*.qlx many/; $B/qlx2png many/*.qlx; echo rc=$?; $B/qlx2png -stamp many/t1_d8_v2.qlx; echo rc=$?
topng_err	$B/qlx2png; echo rc=$?; $B/qlx2png -x; echo rc=$?; $B/qlx2png -o; echo rc=$?; $B/qlx2png -o a.png grey8.qlx mapped8.qlx; echo rc=$?; $B/qlx2png --help; echo rc=$?; $B/qlx2png --version; echo rc=$?; $B/qlx2png -o grey8.qlx grey8.qlx; echo rc=$?; $B/qlx2png -o folder.qlx grey8.qlx; echo rc=$?; $B/qlx2png grey8.qlx grey8_rle.qlx grey8.qlx; echo rc=$?; $B/qlx2png -o - grey8.qlx | md5sum; echo rc=$?
frompng	cd png; for f in *.png missing.png; do echo "== $f"; for o in "" "-rle" "-bottomup" "-noextend" "-nostamp" "-rle -bottomup -nostamp"; do $B/png2qlx $o -o "x${o// /}_$f.qlx" $f; echo rc=$?; done; done; $B/png2qlx t1_d8.png t2_d24.png; echo rc=$?
frompng_err	cd png; $B/png2qlx; echo rc=$?; $B/png2qlx -q; echo rc=$?; $B/png2qlx --help; echo rc=$?; $B/png2qlx --version; echo rc=$?; $B/png2qlx -o x.qlx a.png b.png; echo rc=$?; $B/png2qlx -o - t1_d8.png | md5sum
topam	for f in *.qlx missing; do echo "== $f"; $B/qlxtopam $f > a_$f.pam; echo rc=$?; $B/qlxtopam -o b_$f.pam $f; echo rc=$?; done; $B/qlxtopam < grey8.qlx | md5sum; $B/qlxtopam - < t2_d32_v2.qlx | md5sum
topam_err	$B/qlxtopam a b; echo rc=$?; $B/qlxtopam -z; echo rc=$?; $B/qlxtopam --help; echo rc=$?; $B/qlxtopam --version; echo rc=$?; $B/qlxtopam < text.qlx; echo rc=$?; $B/qlxtopam folder.qlx; echo rc=$?
frompam	cd pam; for f in *.pam *.ppm *.pgm *.pbm missing.pam; do echo "== $f"; for o in "" "-rle" "-bottomup" "-noextend" "-nostamp" "-rle -bottomup"; do $B/pamtoqlx $o -o "x${o// /}_$f.qlx" $f; echo rc=$?; done; $B/pamtoqlx < $f > "stdin_$f.qlx"; echo rc=$?; done; cat netpbm.pgm netpbm.ppm | $B/pamtoqlx > two.qlx; echo rc=$?
frompam_err	cd pam; $B/pamtoqlx a b; echo rc=$?; $B/pamtoqlx -x; echo rc=$?; $B/pamtoqlx --help; echo rc=$?; $B/pamtoqlx --version; echo rc=$?; $B/pamtoqlx < /dev/null; echo rc=$?; $B/pamtoqlx -o short.qlx short.ppm; echo rc=$?
gravo	export GRAVO_RUNTIME_DIR=$PWD/rt; mkdir -m 700 rt; unset GRAVOCFG DISPLAYCFG; $B/Kamvio photo24_v2 7; echo rc=$?; $B/gravod --log gravod.log; echo rc=$?; for f in photo24_v2 t1_d8_v2 t2_d16_v2 t3_d8_v2 t10_d32_v2 t11_d8_v2 t9_d8_v2 photo24 missing; do $B/Kamvio $f 7; echo rc=$?; $B/Kamvio $f; echo rc=$?; done; $B/gravod --show | md5sum; $B/gravod --snapshot board.png; echo rc=$?; $B/Kamvio photo24_v2 3; $B/gravod --snapshot board3.png; $B/gravod --stop; echo rc=$?; sleep 0.3; $B/gravod --stop; echo rc=$?; $B/Kamvio --help; echo rc=$?; $B/Kamvio --version; echo rc=$?; $B/gravod --help; echo rc=$?; $B/gravod --version; echo rc=$?; $B/gravod --bogus; echo rc=$?; $B/Kamvio; echo rc=$?; sed 's/[0-9]\{6,\}/N/g' gravod.log | md5sum; rm -f gravod.log
CASES

fail=0
n=0
while IFS=$'\t' read -r name cmd; do
  [ -n "$name" ] || continue
  for side in base new; do
    build=$base_build
    [ "$side" = new ] && build=$new_build
    # the same path for both builds, so that no message differs by it
    ln -sfn "$build/bin" "$work/bin"
    rm -rf "$work/run"
    cp -a "$work/in" "$work/run"
    (cd "$work/run" && B="$work/bin" LD_PRELOAD="$work/fixtime.so" timeout 120 bash -c "$cmd" </dev/null \
      >"$work/res/$side/$name.out" 2>"$work/res/$side/$name.err"; echo "status=$?" >>"$work/res/$side/$name.out")
    (cd "$work/run" && find . \( -type f -o -type d \) -printf '%M %p\n' | sort &&
      find . -type f -print0 | sort -z | xargs -0 md5sum) >"$work/res/$side/$name.files"
    chmod -R u+w "$work/run"
  done
  n=$((n + 1))
  if cmp -s "$work/res/base/$name.out" "$work/res/new/$name.out" &&
    cmp -s "$work/res/base/$name.err" "$work/res/new/$name.err" &&
    cmp -s "$work/res/base/$name.files" "$work/res/new/$name.files"; then
    echo "same  $name"
  else
    echo "DIFF  $name"
    fail=$((fail + 1))
  fi
done < "$work/cases.txt"
echo "$n cases, $fail differ"
[ "$fail" -eq 0 ]
