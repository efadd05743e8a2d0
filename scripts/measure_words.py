#!/usr/bin/env python3
"""Runs kawarin-cli on one-word texts and on one-line Western UTF-8 texts and counts the outputs
that are right, refused (exit 2, encoding not settled) and wrong.

usage: measure_words.py KAWARIN_CLI words DATA_DIR [COUNT]
       measure_words.py KAWARIN_CLI western DATA_DIR [COUNT]

DATA_DIR holds Debian's edict, manpages-fr and manpages-de unpacked (dpkg-deb -x PACKAGE.deb
DATA_DIR after apt-get download). `words`: the common (P) headwords of 1-4 characters whose
bytes are valid in more than one of UTF-8, CP932 and EUC-JP, one word a file in CP932, EUC-JP
and UTF-8, each with a one-pair list (the word -> another word) in the text's encoding and in
UTF-8. `western`: lines of the French and German manual pages with letters beyond ASCII, in
UTF-8, each with a pair that puts a Japanese word for one of its ASCII words, lists in UTF-8,
CP932 and EUC-JP.
"""
import glob, gzip, os, random, re, subprocess, sys, tempfile

cli, mode, data = sys.argv[1], sys.argv[2], sys.argv[3]
count = int(sys.argv[4]) if len(sys.argv) > 4 else 100000
rng = random.Random(7)
encodings = ('cp932', 'euc_jp', 'utf-8')


def encoded(text, encoding):
    try:
        return text.encode(encoding)
    except UnicodeEncodeError:
        return None


def readings(data_bytes):
    valid = 0
    for encoding in encodings:
        try:
            data_bytes.decode(encoding)
            valid += 1
        except UnicodeDecodeError:
            pass
    return valid


def common_words():
    text = open(os.path.join(data, 'usr/share/edict/edict'), 'rb').read().decode('euc_jp', 'replace')
    words = []
    for line in text.split('\n')[1:]:
        if '(P)' in line:
            head = line.split(' ', 1)[0].split(';')[0].split('(')[0]
            if 1 <= len(head) <= 4 and all(ord(c) > 0x7F for c in head):
                words.append(head)
    words = sorted(set(words))
    rng.shuffle(words)
    return words


def western_lines():
    lines = []
    for path in sorted(glob.glob(os.path.join(data, 'usr/share/man/[fd][re]/man*/*.gz'))):
        for line in gzip.open(path).read().decode('utf-8', 'replace').split('\n'):
            if line.startswith('.') or '\\' in line or '\ufffd' in line:
                continue
            if re.search(r'[\u00a0-\u024f]', line) and re.search(r'[A-Za-z]{3,}', line):
                lines.append(line)
    rng.shuffle(lines)
    return lines


def cases():
    """(text, search, replacement, text encoding, list encoding) runs of the chosen mode."""
    words = common_words()
    if mode == 'words':
        for word in words:
            for text_enc in encodings:
                text = encoded(word + '\n', text_enc)
                if text is None or readings(text) < 2:
                    continue
                while True:
                    replacement = rng.choice(words)
                    if word not in replacement:
                        break
                for list_enc in sorted({text_enc, 'utf-8'}):
                    if encoded(replacement, list_enc) and encoded(replacement, text_enc):
                        yield word, word, replacement, text_enc, list_enc
    else:
        for line in western_lines():
            words_in_line = re.findall(r'(?<![^\W\d_])[A-Za-z]{3,}(?![^\W\d_])', line)
            if not words_in_line:
                continue
            search = rng.choice(words_in_line)
            replacement = rng.choice(words)
            for list_enc in encodings:
                yield line, search, replacement, 'utf-8', list_enc


counts = {'right': 0, 'refused': 0, 'wrong': 0, 'error': 0}
by_lists = {}  # list encoding -> [runs, refused]
with tempfile.TemporaryDirectory() as tmp:
    paths = {name: os.path.join(tmp, name) for name in 'tsr'}
    for n, (text, search, replacement, text_enc, list_enc) in enumerate(cases()):
        if n >= count:
            break
        for name, content, enc in (('t', text, text_enc), ('s', search, list_enc), ('r', replacement, list_enc)):
            open(paths[name], 'wb').write((content + '\n').encode(enc))
        run = subprocess.run([cli, '-q', '-s', paths['s'], '-r', paths['r'], paths['t']], capture_output=True)
        want = (text.replace(search, replacement) + '\n').encode(text_enc)
        what = (text_enc, list_enc, text, search, replacement)
        tally = by_lists.setdefault(list_enc, [0, 0])
        tally[0] += 1
        if run.returncode == 0 and run.stdout == want:
            counts['right'] += 1
        elif run.returncode == 2 and b'cannot tell the encoding' in run.stderr:
            counts['refused'] += 1
            tally[1] += 1
            print('REFUSED', *what, file=sys.stderr)
        elif run.returncode == 0:
            counts['wrong'] += 1
            print('WRONG', *what, file=sys.stderr)
        else:
            counts['error'] += 1
            print('ERROR', *what, run.stderr.decode(errors='replace').strip(), file=sys.stderr)
total = sum(counts.values())
print(f"{total} runs: {counts['right']} right, {counts['refused']} refused ({100 * counts['refused'] / total:.2f}%), "
      f"{counts['wrong']} wrong with exit 0, {counts['error']} other errors")
for list_enc, (runs, refused) in sorted(by_lists.items()):
    print(f"  lists in {list_enc}: {runs} runs, {refused} refused")
