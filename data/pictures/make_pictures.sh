#!/usr/bin/env bash
# Draws every picture of this folder with ImageMagick (convert) and the fonts
# DejaVu Sans and Noto Sans CJK SC. Run it from anywhere; it writes beside itself.
set -euo pipefail
cd "$(dirname "$0")"
command -v convert >/dev/null || { echo "ImageMagick's convert is needed" >&2; exit 1; }
# One thread keeps the seeded noise the same from run to run.
export MAGICK_THREAD_LIMIT=1

png_options=(-depth 8 -strip +repage -define png:color-type=6 -define png:exclude-chunks=date,time)

# icon <file> <design size> <sizes...>: draws the MVG on stdin, written in units
# of the design size, on a 768-pixel master and averages it down to each size.
# The size "2x" is twice the design size, written as <file>@2x.png for screens
# at double scale.
# Edges on whole units stay sharp; curves get smooth edges from the averaging.
icon() {
  local file=$1 design=$2
  shift 2
  local scale=$((768 / design)) master
  master=$(mktemp --suffix=.png)
  convert -size 768x768 xc:none \
    -draw "scale $scale,$scale stroke-linejoin round stroke-linecap round
$(cat)" -depth 16 "$master"
  for size in "$@"; do
    local name=$file
    if [ "$size" = 2x ]; then
      size=$((design * 2))
      name=${file%.png}@2x.png
    fi
    [ "$size" = "$design" ] || [ "$name" != "$file" ] || name=${file%.png}-$size.png
    convert "$master" -filter Box -resize "${size}x${size}" "${png_options[@]}" "$name"
  done
  rm -f "$master"
}

# --- The card: emblem and application icons (48-unit design) ---------------

card_frame() {
  cat <<'MVG'
fill #00000038 roundrectangle 2,9.5 45,41 4,4
fill #24538f roundrectangle 2,8 45,40 4,4
fill #f7fafd roundrectangle 3,9 44,39 3,3
fill #3b78c2 roundrectangle 3,9 44,17 3,3
fill #f7fafd rectangle 3,15 44,17
fill #9cc2ec rectangle 23,11.5 40,12.5
MVG
}

# Identity card: photo with a person's silhouette, text lines, the number in red.
id_card() {
  card_frame
  cat <<'MVG'
fill #d3e2f3 rectangle 6,18 19,35
fill #2f5f98 circle 12.5,23.5 12.5,27
fill #2f5f98 path 'M 7,35 C 7,30.5 9.5,28.7 12.5,28.7 C 15.5,28.7 18,30.5 18,35 Z'
fill #8597ad rectangle 22,19 41,21 rectangle 22,24 37,26 rectangle 22,29 41,31
fill #c0392b rectangle 22,34 41,36
MVG
}

# The same card with a telephone handset in place of the photo.
phone_card() {
  card_frame
  cat <<'MVG'
push graphic-context
translate 4,17
fill #2f5f98 path 'M 3,2 L 7,2 Q 8,2 8,3 L 8,7 Q 8,8 7,8.3 L 5.5,8.8 Q 7,12.5 11.2,14.5 L 11.7,13 Q 12,12 13,12 L 17,12 Q 18,12 18,13 L 18,17 Q 18,18 17,18 Q 8,18 2,12 Q 1,7 2,3 Q 2.2,2 3,2 Z'
pop graphic-context
fill #8597ad rectangle 25,21 41,23 rectangle 25,26 37,28
fill #c0392b rectangle 25,31 41,33
MVG
}

id_card | icon emblem48.png 48 48 2x
id_card | icon kadrimo.png 48 48 256
phone_card | icon fenlowa.png 48 48 256
phone_card | icon emblem48-fenlowa.png 48 48 2x

# --- Tool-bar icons (32-unit design; 1-unit outlines on half units) ---------

# New entry: a page with a folded corner and a green plus.
icon tool-new.png 32 32 2x <<'MVG'
stroke #5a6b80 stroke-width 1 fill #ffffff path 'M 6.5,2.5 L 19.5,2.5 L 25.5,8.5 L 25.5,29.5 L 6.5,29.5 Z'
fill #dde4ec path 'M 19.5,2.5 L 19.5,8.5 L 25.5,8.5 Z'
stroke none fill #a9b6c6 rectangle 9,12 20,13 rectangle 9,16 18,17 rectangle 9,20 15,21
stroke #1f7a34 stroke-width 1 fill #3cb55a circle 23,23 23,30.5
stroke none fill #ffffff rectangle 22,19 24,27 rectangle 19,22 27,24
MVG

# Clear: an eraser over a wiped line.
icon tool-clear.png 32 32 2x <<'MVG'
stroke none fill #a9b6c6 rectangle 4,27 28,28
push graphic-context
translate 16,15 rotate -40
stroke #7a2328 stroke-width 1 fill #e3626a roundrectangle -12,-6 0,6 2,2
stroke #23487d stroke-width 1 fill #5b8fd6 roundrectangle 0,-6 12,6 2,2
stroke none fill #ffffff60 rectangle -11,-5 -2,-4 rectangle 1.5,-5 11,-4
pop graphic-context
MVG

# Import: an open folder with a page in it.
icon tool-open.png 32 32 2x <<'MVG'
stroke #a8780f stroke-width 1 fill #e0ad2e path 'M 3.5,7.5 L 11.5,7.5 L 13.5,9.5 L 25.5,9.5 L 25.5,26.5 L 3.5,26.5 Z'
fill #ffffff stroke #8a96a6 rectangle 7.5,12.5 22.5,24.5
stroke #a8780f fill #f7c948 path 'M 3.5,26.5 L 8.5,15.5 L 29.5,15.5 L 24.5,26.5 Z'
MVG

# Save: a disk with its shutter and label.
icon tool-save.png 32 32 2x <<'MVG'
stroke #23487d stroke-width 1 fill #3b6fb6 path 'M 4.5,4.5 L 24.5,4.5 L 27.5,7.5 L 27.5,27.5 L 4.5,27.5 Z'
stroke none fill #d7dde5 rectangle 9,5 22,12
fill #3b6fb6 rectangle 18,6 20,11
fill #ffffff rectangle 8,16 24,27
fill #a9b6c6 rectangle 10,19 22,20 rectangle 10,22 19,23
MVG

# Run: a green play triangle.
icon tool-run.png 32 32 2x <<'MVG'
stroke #1f7a34 stroke-width 1.5 fill #3cb55a path 'M 8.5,4.5 L 27,16 L 8.5,27.5 Z'
stroke none fill #ffffff50 path 'M 10.5,8 L 22,15 L 10.5,15 Z'
MVG

# Feedback: a speech bubble.
icon tool-feedback.png 32 32 2x <<'MVG'
stroke #24538f stroke-width 1 fill #eaf3fd path 'M 8.5,4.5 L 23.5,4.5 A 5,5 0 0 1 28.5,9.5 L 28.5,16.5 A 5,5 0 0 1 23.5,21.5 L 15.5,21.5 L 8.5,27.5 L 9.5,21.5 L 8.5,21.5 A 5,5 0 0 1 3.5,16.5 L 3.5,9.5 A 5,5 0 0 1 8.5,4.5 Z'
stroke none fill #3b78c2 circle 10.5,13 10.5,15 circle 16,13 16,15 circle 21.5,13 21.5,15
MVG

# About: an "i" in a circle.
icon tool-about.png 32 32 2x <<'MVG'
stroke #24538f stroke-width 1 fill #3b78c2 circle 16,16 16,29.5
stroke none fill #ffffff circle 16,9.5 16,11.5 roundrectangle 14,13.5 18,24 1,1
MVG

# List lookup: a list of numbers, each row a handset and a line, under a magnifier.
icon tool-list.png 32 32 2x <<'MVG'
stroke #5a6b80 stroke-width 1 fill #ffffff rectangle 3.5,3.5 22.5,28.5
stroke none fill #3b78c2 circle 7,9 7,10.5 circle 7,15 7,16.5 circle 7,21 7,22.5
fill #a9b6c6 rectangle 10,8 20,10 rectangle 10,14 18,16 rectangle 10,20 16,22
stroke #23487d stroke-width 3 line 22.5,22.5 28.5,28.5
stroke #23487d stroke-width 1.5 fill #eaf3fdd0 circle 19,19 19,25.5
MVG
# --- Splash pictures --------------------------------------------------------
# 420 x 220 baseline JFIF JPEG, three components. The program draws the version
# label at left 196, top 126 (12-pixel type), so the tool's name ends near x 185
# with its baseline at y 137, where the label reads on from it.

splash() {
  local file=$1 tool=$2 subtitle=$3 k=${4:-1}
  local work
  work=$(mktemp -d)
  # Every length in pixels of the 1x picture, times k.
  local w=$((420 * k)) h=$((220 * k))
  convert -size ${w}x${h} -define gradient:angle=120 gradient:'#0a2660-#020818' "$work/ground.png"
  convert -size ${w}x${h} -seed 206 plasma:grey50-grey50 -colorspace gray -blur 0x$((3 * k)) -auto-level \
    "$work/clouds.png"
  convert "$work/ground.png" \
    \( "$work/clouds.png" -evaluate multiply 0.5 -evaluate add 25% \) -compose softlight -composite \
    \( -size $((380 * k))x$((380 * k)) radial-gradient:'#1d4f98-black' \) -geometry +$((182 * k))-$((154 * k)) -compose screen -composite \
    -compose over +gravity \
    -fill none -stroke '#ffffff14' -strokewidth $k \
    -draw "circle $((372 * k)),$((36 * k)) $((372 * k)),$((96 * k)) circle $((372 * k)),$((36 * k)) $((372 * k)),$((136 * k)) circle $((372 * k)),$((36 * k)) $((372 * k)),$((176 * k)) circle $((372 * k)),$((36 * k)) $((372 * k)),$((216 * k)) circle $((372 * k)),$((36 * k)) $((372 * k)),$((256 * k))" \
    -stroke '#ffffff40' -draw "line $((24 * k)),$((84 * k)) $((200 * k)),$((84 * k))" -stroke '#ffffff30' -draw "line 0,$((158 * k)) $w,$((158 * k))" -stroke none \
    -fill white -font DejaVu-Sans-Bold -pointsize $((22 * k)) -kerning $k -annotate +$((24 * k))+$((74 * k)) 'Brisalo' -kerning 0 \
    -fill '#b9cff2' -font Noto-Sans-CJK-SC -pointsize $((14 * k)) -annotate +$((126 * k))+$((73 * k)) '系列软件' \
    \( -size ${w}x${h} xc:none -fill '#00000090' -font DejaVu-Sans-Condensed-Bold -pointsize $((38 * k)) \
       -annotate +$((24 * k))+$((139 * k)) "$tool" -blur 0x$((2 * k)) \) -composite \
    -fill white -font DejaVu-Sans-Condensed-Bold -pointsize $((38 * k)) -annotate +$((22 * k))+$((137 * k)) "$tool" \
    -fill '#c8d8f2' -font Noto-Sans-CJK-SC -pointsize $((13 * k)) -annotate +$((24 * k))+$((186 * k)) "$subtitle" \
    -seed 7 -attenuate 0.35 +noise Gaussian \
    -type TrueColor -colorspace sRGB -interlace none -sampling-factor 2x2,1x1,1x1 -strip \
    -quality 93 "$file"
  rm -rf "$work"
}

for k in 1 2; do
  suffix=
  [ $k = 1 ] || suffix=@${k}x
  splash splash-kadrimo$suffix.jpg Kadrimo '专业身份证号码查询、升级、效验工具' $k
  splash splash-fenlowa$suffix.jpg Fenlowa '专业全国电话归属地查询工具' $k
done
