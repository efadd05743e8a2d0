#!/usr/bin/env python3
"""Runs kawarin-cli on one-line real Japanese texts with one-pair lists of 1-3 characters, in
CP932, EUC-JP and UTF-8, lists in the text's encoding and in UTF-8, and counts the outputs that
are right, refused (exit 2, encoding not settled) and wrong.

usage: measure_short_texts.py KAWARIN_CLI LINES_FILE [COUNT]
LINES_FILE: UTF-8 lines of real Japanese (for example from Debian's manpages-ja).
"""
import os, random, re, subprocess, sys, tempfile

cli, lines_file = sys.argv[1], sys.argv[2]
count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
rng = random.Random(7)
japanese = re.compile(r'[\u3040-\u30ff\u4e00-\u9fff]+')
lines = [l for l in open(lines_file, encoding='utf-8').read().split('\n') if japanese.search(l)]
pool = ''.join(japanese.findall(''.join(lines[:5000])))

def pair_for(line):
    runs = japanese.findall(line)
    run = rng.choice(runs)
    n = min(rng.randint(1, 3), len(run))
    start = rng.randint(0, len(run) - n)
    search = run[start:start + n]
    while True:
        at = rng.randrange(len(pool) - 3)
        replacement = pool[at:at + rng.randint(1, 3)]
        if search not in replacement:
            return search, replacement

counts = {'right': 0, 'refused': 0, 'wrong': 0, 'error': 0}
with tempfile.TemporaryDirectory() as tmp:
    for line in lines[:count]:
        search, replacement = pair_for(line)
        expected = line.replace(search, replacement)
        for text_enc in ('cp932', 'euc_jp', 'utf-8'):
            for list_enc in (text_enc, 'utf-8'):
                if list_enc == text_enc and text_enc == 'utf-8' and False:
                    continue
                paths = {}
                for name, content, enc in (('t', line + '\n', text_enc), ('s', search + '\n', list_enc),
                                           ('r', replacement + '\n', list_enc)):
                    paths[name] = os.path.join(tmp, name)
                    open(paths[name], 'wb').write(content.encode(enc))
                run = subprocess.run([cli, '-q', '-s', paths['s'], '-r', paths['r'], paths['t']],
                                     capture_output=True)
                want = (expected + '\n').encode(text_enc)
                if run.returncode == 0 and run.stdout == want:
                    counts['right'] += 1
                elif run.returncode == 2 and b'cannot tell the encoding' in run.stderr:
                    counts['refused'] += 1
                elif run.returncode == 0:
                    counts['wrong'] += 1
                    print('WRONG', text_enc, list_enc, repr(line), repr(search), repr(replacement), file=sys.stderr)
                else:
                    counts['error'] += 1
                    print('ERROR', text_enc, list_enc, repr(line), run.stderr.decode(errors='replace'), file=sys.stderr)
total = sum(counts.values())
print(f"{total} runs: {counts['right']} right, {counts['refused']} refused ({100 * counts['refused'] / total:.2f}%), "
      f"{counts['wrong']} wrong with exit 0, {counts['error']} other errors")
