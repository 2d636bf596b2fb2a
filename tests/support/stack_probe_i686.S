# uint32_t tarvek_bytes_popped(const void *function, const uint32_t *args, uint32_t count)
# See stack_probe.h. cdecl itself; esi and edi are preserved for our caller.
    .text
    .globl _tarvek_bytes_popped
_tarvek_bytes_popped:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi             # the stack before the argument slots
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  movl 8(%ebp), %eax
    call *%eax
    movl %esp, %eax             # after the call: edi - 4*count + popped
    subl %edi, %eax
    movl 16(%ebp), %ecx
    leal (%eax,%ecx,4), %eax
    movl %edi, %esp
    popl %edi
    popl %esi
    popl %ebp
    ret
