#!/usr/bin/env python3
"""Checks the links of the README and docs/: every relative link names a file
that exists, and every #anchor a heading of its page.

    scripts/check-links.py [ROOT]      ROOT: the source tree, default this one
"""
import pathlib
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^(```|~~~)")


def slug(heading):
    # The anchor a Markdown heading gets: lower case, punctuation dropped,
    # spaces as hyphens.
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def prose_lines(path):
    """The lines outside code fences, with their numbers."""
    inside = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if FENCE.match(line):
            inside = not inside
            continue
        if not inside:
            yield number, line


def anchors(path):
    found = set()
    for _, line in prose_lines(path):
        match = re.match(r"^#{1,6}\s+(.*)$", line)
        if match:
            found.add(slug(match.group(1)))
    return found


def check(root):
    pages = [root / "README.md"] + sorted((root / "docs").glob("**/*.md"))
    problems = []
    links = 0
    for page in pages:
        for number, line in prose_lines(page):
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target):
                    continue
                links += 1
                where = f"{page.relative_to(root)}:{number}: {target}"
                path, _, anchor = target.partition("#")
                file = (page.parent / path).resolve() if path else page
                if not file.exists():
                    problems.append(f"{where}: no such file")
                elif anchor and file.suffix == ".md" and anchor not in anchors(file):
                    problems.append(f"{where}: no heading with this anchor")
    return links, problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    links, problems = check(root.resolve())
    for problem in problems:
        print(problem)
    print(f"{links} links checked, {len(problems)} broken")
    return 1 if problems or links == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
