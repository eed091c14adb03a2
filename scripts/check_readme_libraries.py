#!/usr/bin/env python3
"""Checks that README.md's "## Libraries" list matches the libraries the
CMake files declare, and what each of them links of the others.

Usage: check_readme_libraries.py [SOURCE_DIR]   (default: the repository
this script sits in). Prints every difference and exits with 1 when there is
one, else says that the list matches and exits with 0.

The list's form, one bullet per library:

  - `velmora_name` (`folder/`): what it holds; links a, b, c. More text.

The libraries are those declared by velmora_library() or add_library() in
the CMakeLists.txt files outside tests/, bench/ and fuzz/. What a library
links is its LIBS and its target_link_libraries() entries; of those only the
project's own libraries are compared, written in the list without the
"velmora_" prefix. System libraries may be named in the list as the reader
knows them; they are not checked.
"""
import os
import re
import sys

PREFIX = "velmora_"
# Folders whose CMake files declare no library of the product.
SKIPPED_FOLDERS = {"tests", "bench", "fuzz", "data"}
CMAKE_KEYWORDS = {"SOURCES", "LIBS", "PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "MODULE", "OBJECT"}


def strip_comments(text):
    """CMake text without its line comments (no quoted '#' in our files)."""
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def calls(text, command):
    """The argument lists of every call of the command, as tokens."""
    found = []
    for match in re.finditer(r"\b%s\s*\(" % re.escape(command), text):
        depth, at = 1, match.end()
        while at < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[at], 0)
            at += 1
        found.append(text[match.end() : at - 1].split())
    return found


def cmake_files(root):
    for folder, subfolders, files in os.walk(root):
        if folder == root:
            subfolders[:] = [s for s in subfolders if s not in SKIPPED_FOLDERS]
        # Build trees and hidden folders hold copies and generated files.
        subfolders[:] = [s for s in subfolders if not s.startswith((".", "build"))]
        if "CMakeLists.txt" in files:
            yield os.path.join(folder, "CMakeLists.txt")


def declared_libraries(root):
    """Library name -> set of every name it links, from the CMake files."""
    libraries = {}
    links = []
    for path in sorted(cmake_files(root)):
        with open(path, encoding="utf-8") as f:
            text = strip_comments(f.read())
        for args in calls(text, "velmora_library"):
            if not args:
                continue
            libraries.setdefault(args[0], set())
            if "LIBS" in args:
                after = args[args.index("LIBS") + 1 :]
                if "SOURCES" in after:
                    after = after[: after.index("SOURCES")]
                links.append((args[0], after))
        for args in calls(text, "add_library"):
            # Generic helpers declare ${name}; only named libraries count.
            if args and not args[0].startswith("$"):
                libraries.setdefault(args[0], set())
        for args in calls(text, "target_link_libraries"):
            if args:
                links.append((args[0], args[1:]))
    for name, linked in links:
        if name in libraries:
            libraries[name].update(t for t in linked if t not in CMAKE_KEYWORDS)
    # Only the project's own libraries are compared.
    return {name: {l for l in linked if l in libraries} for name, linked in libraries.items()}


def readme_libraries(readme_text):
    """Library name -> set of the project's libraries the list says it links
    (as full names, where 'velmora_' + the word is a word of the list), or
    None where the bullet has no 'links' clause; and the bullets' problems."""
    section = re.search(r"^## Libraries\n(.*?)(?=^## |\Z)", readme_text, re.S | re.M)
    if not section:
        return {}, ['README.md has no "## Libraries" section']
    bullets = re.split(r"^- ", section.group(1), flags=re.M)[1:]
    listed, problems = {}, []
    for bullet in bullets:
        bullet = " ".join(bullet.split())
        head, _, body = bullet.partition(": ")
        names = re.findall(r"`(%s\w+)`" % PREFIX, head)
        if len(names) != 1:
            problems.append("a bullet of the list does not start with one `velmora_...` library: %r" % bullet[:80])
            continue
        clause = re.search(r"\blinks ([^.;]*)", body)
        words = []
        if clause and clause.group(1).strip() != "nothing":
            words = [w.strip() for w in re.split(r",|\band\b", clause.group(1)) if w.strip()]
        if names[0] in listed:
            problems.append("%s is listed twice" % names[0])
        listed[names[0]] = (clause is not None, words)
    return listed, problems


def compare(root):
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        listed, problems = readme_libraries(f.read())
    declared = declared_libraries(root)
    for name in sorted(set(declared) - set(listed)):
        problems.append("%s is declared in CMake but missing from README.md's list" % name)
    for name in sorted(set(listed) - set(declared)):
        problems.append("%s is in README.md's list but no CMake file declares it" % name)
    for name in sorted(set(listed) & set(declared)):
        has_clause, words = listed[name]
        if not has_clause:
            problems.append("%s: README.md does not say what it links ('links ...' or 'links nothing')" % name)
            continue
        says = {PREFIX + w for w in words if PREFIX + w in declared}
        if says != declared[name]:
            short = lambda names: ", ".join(sorted(n[len(PREFIX) :] for n in names)) or "none"
            problems.append(
                "%s: README.md says it links %s of ours, CMake links %s" % (name, short(says), short(declared[name]))
            )
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = compare(root)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("README.md's library list matches the CMake files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
