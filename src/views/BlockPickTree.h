// The tree of blocks that the instrument picker and the block member editor
// pick from: the custom market tree, then the typed system, shared and user
// block categories. A node's Data is its BlockRecord, or null.
#pragma once

class TCustomTreeView;
class TTreeNode;
struct BlockRecord;

void FillBlockPickTree(TCustomTreeView* tree);
BlockRecord* BlockOfNode(const TTreeNode* node);
