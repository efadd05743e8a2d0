#!/usr/bin/env python3
"""Writes a Japanese-like UTF-8 text of about SIZE_MB megabytes and 1,000 pairs whose search
texts really occur (Zipf-like frequencies), for measuring kawarin-cli:

    scripts/make_cli_bench_input.py /tmp/bench 1024
    /usr/bin/time -v build/bin/kawarin-cli -q -j 1 -s /tmp/bench/search.txt -r /tmp/bench/replace.txt /tmp/bench/big.txt > /dev/null
"""
import os
import random
import sys

def main(folder, size_mb):
    random.seed(1)
    kana = [chr(c) for c in range(0x3041, 0x3094)] + [chr(c) for c in range(0x30A1, 0x30F7)]
    kanji = [chr(c) for c in range(0x4E00, 0x4E00 + 3000)]
    def word():
        return ''.join(random.choice(kanji if random.random() < 0.5 else kana)
                       for _ in range(random.randint(2, 4)))
    vocab = list(dict.fromkeys(word() for _ in range(20000)))
    weights = [1.0 / (i + 1) for i in range(len(vocab))]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'search.txt'), 'w') as s, open(os.path.join(folder, 'replace.txt'), 'w') as r:
        for w in random.sample(vocab[:5000], 1000):
            s.write(w + '\n')
            r.write(w[::-1] + '置換\n')
    lines, line = [], []
    for w in random.choices(vocab, weights, k=200000):
        line.append(w)
        if random.random() < 0.08:
            lines.append(''.join(line) + '。\n')
            line = []
    block = ''.join(lines).encode()
    with open(os.path.join(folder, 'big.txt'), 'wb') as f:
        written = 0
        while written < size_mb << 20:
            f.write(block)
            written += len(block)

if __name__ == '__main__':
    main(sys.argv[1], int(sys.argv[2]))
