#!/bin/sh
# Makes a folder of files shaped like a real music library, for scan_bench
# and save_bench: 3 to 5 minutes of generated audio per file, each with a
# cover of about 500 KB (some with two pictures), made with ffmpeg.
#
#   bench/make-real-corpus.sh FOLDER [FILES_PER_KIND]
#
# Kinds: MP3 with ID3v2.3 and with ID3v2.4, M4A with its index in front of
# the audio and behind it (with free space in the tag, as iTunes leaves it),
# FLAC, Ogg Vorbis. Needs ffmpeg and python3. FILES_PER_KIND defaults to 20
# (120 files, about 600 MB). The audio is noise and tones, so that the
# encoders produce the sizes real music does.
set -eu

out=${1:?usage: make-real-corpus.sh FOLDER [FILES_PER_KIND]}
count=${2:-20}
command -v ffmpeg >/dev/null || { echo "make-real-corpus: ffmpeg is needed" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# Covers: random grey noise barely compresses, so 860x860 gives ~480 KB and
# 900x900 ~530 KB; the second picture of a file is a smaller back cover.
ff -f lavfi -i "nullsrc=s=860x860,geq=lum='random(1)*255':cb=128:cr=128" -frames:v 1 -q:v 3 "$work/front.jpg"
ff -f lavfi -i "nullsrc=s=900x900,geq=lum='random(3)*255':cb=100:cr=150" -frames:v 1 -q:v 3 "$work/front2.jpg"
ff -f lavfi -i "nullsrc=s=400x400,geq=lum='random(2)*255':cb=128:cr=128" -frames:v 1 -q:v 3 "$work/back.jpg"

# A FLAC PICTURE block as a Vorbis comment holds it: type, MIME, description,
# width, height, depth, colours, data (all big-endian), then base64.
picture_block() { # FILE WIDTH HEIGHT
    python3 - "$1" "$2" "$3" <<'EOF'
import base64, struct, sys
data = open(sys.argv[1], 'rb').read()
mime = b'image/jpeg'
block = struct.pack('>II', 3, len(mime)) + mime + struct.pack('>I', 0)
block += struct.pack('>IIIII', int(sys.argv[2]), int(sys.argv[3]), 24, 0, len(data)) + data
sys.stdout.write(base64.b64encode(block).decode())
EOF
}

# iTunes leaves free space in the tag of the files it writes (a "free" atom
# inside moov.udta.meta); ffmpeg does not. The M4A files get 2 KB of it, as
# most M4A files of a real library have, moving the chunk offsets along when
# the index lies in front of the audio.
pad_m4a() { # FILE
    python3 - "$1" <<'EOF'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
PAD = 2048

def atoms(start, end):
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack('>I4s', data[pos:pos + 8])
        if size < 8 or pos + size > end:
            return
        yield pos, size, kind
        pos += size

def child(start, end, kind):
    return {k: (p, s) for p, s, k in atoms(start, end)}[kind]

moov_pos, moov_size = child(0, len(data), b'moov')
mdat_pos = child(0, len(data), b'mdat')[0]
udta_pos, udta_size = child(moov_pos + 8, moov_pos + moov_size, b'udta')
meta_pos, meta_size = child(udta_pos + 8, udta_pos + udta_size, b'meta')
if moov_pos < mdat_pos:
    def shift(start, end):
        for p, s, k in atoms(start, end):
            if k in (b'trak', b'mdia', b'minf', b'stbl'):
                shift(p + 8, p + s)
            elif k in (b'stco', b'co64'):
                width = 4 if k == b'stco' else 8
                fmt = '>I' if width == 4 else '>Q'
                n = struct.unpack('>I', data[p + 12:p + 16])[0]
                for i in range(n):
                    at = p + 16 + width * i
                    data[at:at + width] = struct.pack(fmt, struct.unpack(fmt, data[at:at + width])[0] + PAD)
    shift(moov_pos + 8, moov_pos + moov_size)
for p in (moov_pos, udta_pos, meta_pos):
    data[p:p + 4] = struct.pack('>I', struct.unpack('>I', data[p:p + 4])[0] + PAD)
end = meta_pos + meta_size
data[end:end] = struct.pack('>I4s', PAD, b'free') + bytes(PAD - 8)
open(path, 'wb').write(data)
EOF
}

i=0
while [ "$i" -lt "$count" ]; do
    n=$(printf '%03d' "$i")
    secs=$((180 + (i * 37) % 120))
    freq=$((220 + i * 17))
    front=$work/front.jpg
    [ $((i % 3)) -eq 1 ] && front=$work/front2.jpg
    two=$((i % 4 == 3))
    # Stereo: a tone over quiet pink noise, at CD rate.
    ff -f lavfi -i "sine=frequency=$freq:sample_rate=44100:duration=$secs" \
       -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=$secs" \
       -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a pcm_s16le "$work/a.wav"
    meta="-metadata title=Track$n -metadata artist=Bench -metadata album=Real -metadata track=$((i + 1))"

    for v in 3 4; do
        if [ "$two" -eq 1 ]; then
            # shellcheck disable=SC2086
            ff -i "$work/a.wav" -i "$front" -i "$work/back.jpg" -map 0 -map 1 -map 2 -c:a libmp3lame -q:a 2 \
               -c:v copy -id3v2_version $v $meta -metadata:s:v:0 comment="Cover (front)" \
               -metadata:s:v:1 comment="Cover (back)" "$out/mp3v2$v-$n.mp3"
        else
            # shellcheck disable=SC2086
            ff -i "$work/a.wav" -i "$front" -map 0 -map 1 -c:a libmp3lame -q:a 2 -c:v copy -id3v2_version $v \
               $meta -metadata:s:v comment="Cover (front)" "$out/mp3v2$v-$n.mp3"
        fi
    done
    # shellcheck disable=SC2086
    ff -i "$work/a.wav" -i "$front" -map 0 -map 1 -c:a aac -b:a 192k -c:v copy -disposition:v attached_pic \
       -movflags +faststart $meta "$out/m4afront-$n.m4a"
    # shellcheck disable=SC2086
    ff -i "$work/a.wav" -i "$front" -map 0 -map 1 -c:a aac -b:a 192k -c:v copy -disposition:v attached_pic \
       $meta "$out/m4aend-$n.m4a"
    pad_m4a "$out/m4afront-$n.m4a"
    pad_m4a "$out/m4aend-$n.m4a"
    if [ "$two" -eq 1 ]; then
        # shellcheck disable=SC2086
        ff -i "$work/a.wav" -i "$front" -i "$work/back.jpg" -map 0 -map 1 -map 2 -c:a flac -c:v copy \
           -disposition:v attached_pic $meta -metadata:s:v:0 comment="Cover (front)" \
           -metadata:s:v:1 comment="Cover (back)" "$out/flac-$n.flac"
    else
        # shellcheck disable=SC2086
        ff -i "$work/a.wav" -i "$front" -map 0 -map 1 -c:a flac -c:v copy -disposition:v attached_pic $meta \
           -metadata:s:v comment="Cover (front)" "$out/flac-$n.flac"
    fi
    side=860
    [ "$front" = "$work/front2.jpg" ] && side=900
    # The comment is longer than one command-line argument may be: it goes
    # in through a metadata file ('=' escaped).
    { echo ';FFMETADATA1'; printf 'METADATA_BLOCK_PICTURE='; picture_block "$front" $side $side | sed 's/=/\\=/g'; echo; } \
        >"$work/meta.txt"
    # shellcheck disable=SC2086
    ff -i "$work/a.wav" -f ffmetadata -i "$work/meta.txt" -map 0:a -map_metadata 1 -c:a libvorbis -q:a 5 $meta \
       "$out/ogg-$n.ogg"
    i=$((i + 1))
done
echo "make-real-corpus: $((count * 6)) files in $out"
