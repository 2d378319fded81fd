# Files that a unity build compiles on their own (see quorlin_unity_groups): each defines a file-local name or opens a
# namespace at file scope that would clash with a neighbour in the same group.
set(QUORLIN_UNITY_ALONE
    src/algo/cliomlsreader.cpp
    src/algo/pistonradiator.cpp
    src/binary/ryn/outputblock.cpp
    src/binary/zubbin/userpresetbinaryfilemapper.cpp
    src/comm/devicegroup.cpp
    src/comm/directlyconnecteddevice.cpp
    src/editorwidgets/dynamicfiltertablemodel.cpp
    src/editorwidgets/eqgui.cpp
    src/modelgui/filtertablemodel.cpp
    src/preset/presetxmlwriter.cpp
    src/preset/treeitemaddress.cpp
    src/presetlogic/resourceoverviewwidget.cpp
    src/presetlogic/zubdeviceconfigrepo.cpp
    src/presetlogic/zubdevicehelper.cpp
    src/system/views/autosplaydialog.cpp
    src/system/model/listenerareasector.cpp
    src/system/model/listenerareatrapezoid.cpp
    src/zubcontroller/pctabmain.cpp
    src/zubcontroller/pctaboutput.cpp
    src/zubcontroller/pctoolbar.cpp
    src/zubcontroller/syncmanager.cpp
    src/zubcontroller/zubcontrollerwindow.cpp
    src/zubdeveloper/project/presetmanager.cpp
    src/zubmanager/vendordatadialog.cpp
)
