#!/usr/bin/python3
"""Every relative link of the README, docs/*.md and python/README.md leads
somewhere: the file or folder exists, and an anchor (#...) names a heading of
the file it points into, as GitHub spells a heading's anchor. Links inside
code (fenced blocks, indented blocks, `spans`) are text, not links. The
documents also name the sources in code spans (`hexfile/reader.cpp`): such a
path under one of the tree's top folders must exist too, so that a file
moved or renamed takes its mentions along. Before the real files, a small
fixture shows that a missing file, a missing anchor, a missing source and a
link inside code are told apart.

    docs_links_test.py SOURCE_DIR
"""
import os
import re
import sys
import tempfile

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^ {0,3}(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")


def prose_lines(text):
    """(number, line) of the lines outside code blocks."""
    fence = None
    previous_blank = True
    for number, line in enumerate(text.splitlines(), 1):
        opening = FENCE.match(line)
        if fence:
            if opening and opening[1] == fence:
                fence = None
            continue
        if opening:
            fence = opening[1]
            continue
        indented = line.startswith("    ") or line.startswith("\t")
        if indented and previous_blank:
            continue  # an indented code block: starts after a blank line, stays while indented
        previous_blank = not line.strip() or (indented and previous_blank)
        yield number, line


def anchor_of(heading):
    """GitHub's anchor of a heading: lower case, punctuation dropped, spaces as hyphens."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading).replace("`", "")
    text = re.sub(r"[^\w\- ]", "", text.lower())
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    counts = {}
    with open(path, encoding="utf-8") as markdown:
        text = markdown.read()
    for _, line in prose_lines(text):
        heading = HEADING.match(line)
        if heading:
            anchor = anchor_of(heading[2])
            # Headings that repeat get -1, -2, ... as on GitHub.
            count = counts.get(anchor, 0)
            counts[anchor] = count + 1
            found.add(anchor if count == 0 else f"{anchor}-{count}")
    return found


def broken_links(path):
    """(line, target, why) of each relative link in path that leads nowhere."""
    with open(path, encoding="utf-8") as markdown:
        text = markdown.read()
    problems = []
    for number, line in prose_lines(text):
        for link in LINK.finditer(CODE_SPAN.sub(lambda span: " " * len(span[0]), line)):
            target = link[1]
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                continue  # an absolute URL: nothing of ours to resolve
            file_part, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.exists(resolved):
                problems.append((number, target, "no such file"))
            elif anchor and resolved.endswith(".md") and anchor not in anchors(resolved):
                problems.append((number, target, "no such heading"))
    return problems


def missing_sources(path, source):
    """(line, path, why) of each source path in a code span of path that does not exist.

    Only paths under a top folder of the tree count (build outputs, installed
    trees and Windows paths do not); a placeholder (<target>, *, $VAR) makes
    a pattern, not a path, and {h,cpp} stands for each of its names."""
    tops = {name for name in os.listdir(source)
            if os.path.isdir(os.path.join(source, name)) and not name.startswith(".") and name != "build"}
    with open(path, encoding="utf-8") as markdown:
        text = markdown.read()
    problems = []
    for number, line in prose_lines(text):
        for span in re.finditer(r"`([^`\s]+)`", line):
            named = span[1]
            if "/" not in named or named.split("/")[0] not in tops or re.search(r"[<>*$]", named):
                continue
            choices = re.fullmatch(r"([^{}]*)\{([^{}]+)\}([^{}]*)", named)
            names = [choices[1] + choice + choices[3] for choice in choices[2].split(",")] if choices else [named]
            for name in names:
                if not os.path.exists(os.path.join(source, name)):
                    problems.append((number, name, "no such source"))
    return problems


def documents(source):
    paths = [os.path.join(source, "README.md"), os.path.join(source, "python", "README.md")]
    docs = os.path.join(source, "docs")
    paths += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    return [path for path in paths if os.path.exists(path)]


def self_check():
    """The checker on a fixture: exactly its two broken links are found."""
    with tempfile.TemporaryDirectory(prefix="tarvek-docs-links-") as folder:
        with open(os.path.join(folder, "other.md"), "w") as other:
            other.write("# The `tarvek` command\n\n## Timings (15 cores, from a clean clone)\n\n## Timings (15 cores, from a clean clone)\n")
        fixture = os.path.join(folder, "fixture.md")
        with open(fixture, "w") as markdown:
            markdown.write(
                "# Here\n\n"
                "[fine](other.md#the-tarvek-command), [fine too](other.md#timings-15-cores-from-a-clean-clone-1),"
                " [here](#here), [web](https://example.invalid/x.md) ![image](other.md)\n"
                "[gone](missing.md)\n"
                "[wrong anchor](other.md#the-command)\n"
                "`[in a span](missing.md)`\n\n"
                "    [indented code](missing.md)\n\n"
                "```\n[fenced code](missing.md)\n```\n"
                "`tools/` and `tools/cli.{h,cpp}`, not `tools/gone.cpp`; `build/native/bin/tarvek`\n")
        os.mkdir(os.path.join(folder, "tools"))
        for name in ("cli.h", "cli.cpp"):
            open(os.path.join(folder, "tools", name), "w").close()
        os.mkdir(os.path.join(folder, "build"))
        found = broken_links(fixture) + missing_sources(fixture, folder)
        expected = [(4, "missing.md", "no such file"), (5, "other.md#the-command", "no such heading"),
                    (13, "tools/gone.cpp", "no such source")]
        if found != expected:
            sys.exit(f"docs_links_test: the checker found {found} in its fixture, not {expected}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    self_check()
    source = sys.argv[1]
    problems = [(os.path.relpath(path, source), *problem)
                for path in documents(source)
                for problem in broken_links(path) + missing_sources(path, source)]
    for path, number, target, why in problems:
        print(f"{path}:{number}: ({target}): {why}")
    if problems:
        sys.exit(1)
    print(f"every relative link and source path of {len(documents(source))} documents resolves")


if __name__ == "__main__":
    main()
