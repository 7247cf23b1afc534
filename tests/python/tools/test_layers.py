"""The layer check reads every include form the compiler accepts."""
import subprocess

import pytest
from support import ROOT

# Lines of src/formula/user.cpp that include src/augmentation/augmenter.hpp, two layers up.
UPWARD = [
    '#include "augmentation/augmenter.hpp"',
    '#  include "augmentation/augmenter.hpp"',
    '  #\tinclude "augmentation/augmenter.hpp"',
    '#include "../augmentation/augmenter.hpp"',
    '#include "./../formula/../augmentation/augmenter.hpp"',
    "#include <augmentation/augmenter.hpp>",
    '%:include "augmentation/augmenter.hpp"',
    '#include_next "augmentation/augmenter.hpp"',
]
ALLOWED = [
    '#include "formula/formula.hpp"',
    '#include "formula.hpp"',  # beside the including file
    '#include "../support/error.hpp"',
    "#include <vector>",
    '#include "vector"',  # not a project header
    "// #include \"augmentation/augmenter.hpp\"",
]


def check_layers(tmp_path, line):
    for header in ("augmentation/augmenter.hpp", "formula/formula.hpp", "support/error.hpp"):
        (tmp_path / "src" / header).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / "src" / header).write_text("#pragma once\n")
    (tmp_path / "src" / "formula" / "user.cpp").write_text(f"// user\n{line}\n")
    return subprocess.run(["bash", ROOT / "scripts" / "check_layers.sh", tmp_path / "src"],
                           capture_output=True, text=True, timeout=120)


@pytest.mark.parametrize("line", UPWARD + ALLOWED)
def test_upward_includes_fail_in_every_form(tmp_path, line):
    done = check_layers(tmp_path, line)
    if line in UPWARD:
        assert done.returncode == 1
        assert done.stderr == (f"src/formula/user.cpp:2: {line}\n  formula/ (rank 1) may not "
                               "include from augmentation/ (rank 7)\n")
    else:
        assert (done.returncode, done.stderr) == (0, "")
