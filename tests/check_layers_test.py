#!/usr/bin/env python3
"""The layer check on a small tree of its own: each case plants one include
and expects the check to pass it or to name the file and line."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                             os.path.join(os.path.dirname(__file__), ".."))
CHECK = os.path.join(SOURCE_DIR, "scripts/check-layers.py")

# (file, the include planted in it, whether the check refuses it)
CASES = [
    ("platform/data/DB.cpp", "platform/core/Classes.h", False),
    ("platform/data/DB.cpp", "platform/controls/Forms.h", True),
    ("platform/core/Classes.cpp", "platform/streaming/Streaming.h", True),
    ("platform/streaming/FormStreamText.cpp", "platform/win32/CodePages.h", True),
    ("platform/posix/CodePages.cpp", "platform/streaming/FormStream.h", False),
    ("platform/designtime/Packages.h", "platform/controls/Controls.h", True),
    ("platform/designtime/DesignEditors.cpp", "platform/controls/Controls.h", False),
    ("platform/data/DBEngine.cpp", "platform/data/sqlite/Engine.h", True),
    ("platform/data/sqlite/Engine.cpp", "platform/data/DBEngine.h", False),
    ("runtime/VYXKorvane.cpp", "platform/designtime/DesignIntf.h", True),
    ("host/Modules.cpp", "platform/qt/QtPeers.h", True),
    ("host/designer/DesignerWindow.cpp", "platform/qt/QtPeers.h", False),
    # inside a layer, only units before it in the list of units
    ("platform/controls/Menus.h", "platform/controls/Forms.h", True),
    ("platform/controls/StdCtrls.h", "platform/controls/ListBox.h", False),
    ("platform/controls/FormsDetail.h", "platform/controls/Dialogs.h", True),
    ("platform/controls/ControlUnits.cpp", "platform/controls/Dialogs.h", False),
]


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="layers.")
        os.makedirs(os.path.join(self.root, "platform/core"))
        shutil.copy(os.path.join(SOURCE_DIR, "platform/core/Units.h"),
                    os.path.join(self.root, "platform/core/Units.h"))

    def tearDown(self):
        shutil.rmtree(self.root)

    def run_check(self):
        return subprocess.run([sys.executable, CHECK, self.root], capture_output=True, text=True)

    def plant(self, rel, include):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write("// planted\n#include <vector>\n#include \"%s\"\n" % include)

    def test_each_planted_include(self):
        for rel, include, refused in CASES:
            with self.subTest(file=rel, include=include):
                self.plant(rel, include)
                result = self.run_check()
                if refused:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(f"{rel}:3: includes {include}", result.stderr)
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                os.remove(os.path.join(self.root, rel))

    def test_a_system_test_in_a_generic_unit(self):
        for rel, refused in [("platform/core/SysUtils.cpp", True),
                             ("platform/data/sqlite/Engine.cpp", True),
                             ("platform/win32/Files.cpp", False),
                             ("platform/qt/QtPeers.cpp", False)]:
            with self.subTest(file=rel):
                path = os.path.join(self.root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write("int a;\n#if defined(_WIN32)\nint b;\n#endif\n")
                result = self.run_check()
                self.assertEqual(result.returncode, 1 if refused else 0, result.stderr)
                if refused:
                    self.assertIn(f"{rel}:2: tests the system", result.stderr)
                os.remove(path)

    def test_a_tree_without_the_unit_list_is_a_usage_error(self):
        os.remove(os.path.join(self.root, "platform/core/Units.h"))
        self.assertEqual(self.run_check().returncode, 2)


if __name__ == "__main__":
    unittest.main()
