 .comment_prefix "//" ; the old prefix holds on this line
 .comment_prefix "!" // and on this one
 .comment_prefix "//" // which is text after the directive while "!" holds
 .MESSAGE 8 // the new one holds from the next line on
// A list file keeps each line's comment for the preprocessor to see: it reads the
// comment after .comment_prefix with the prefix that held before, as a run without a
// list file does. The same diagnostics with and without the list, and without the
// preprocessor.
// RUN: %vekt -o %t.o %s > %t 2>&1; echo "status $?" >> %t
// RUN: FileCheck --match-full-lines %s < %t
// RUN: %vekt -o %t.o --list-file=%t.lst %s > %t.list 2>&1; echo "status $?" >> %t.list
// RUN: FileCheck --match-full-lines %s < %t.list
// RUN: %vekt -o %t.o --list-file=%t.lst --preprocessor-type=none %s > %t.none 2>&1; echo "status $?" >> %t.none
// RUN: FileCheck --match-full-lines %s < %t.none
// CHECK:      vekt E172: ["{{.*}}comment-prefix-list-file.asm" 3] additional characters found after instruction or directive
// CHECK-NEXT: vekt I145: ["{{.*}}comment-prefix-list-file.asm" 4] 8{{ $}}
// CHECK-NEXT: status 1
